// The bounds around zlib: a member is whole only when its stream ends at exactly its size,
// and nothing past the size ever reaches the output.
#include "decode/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/decoded.h"

namespace vz {
namespace {

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(Inflate, WholeOnlyAtExactlyItsSize) {
  std::string data;
  for (int i = 0; i < 50000; ++i) data += std::to_string(i % 977) + ",";
  std::string packed = RawDeflate(data);
  const test::MemberCase cases[] = {
      {"whole", packed, data.size(), DecodeStatus::kOk},
      {"empty member", RawDeflate(""), 0, DecodeStatus::kOk},
      {"cut short", packed.substr(0, packed.size() / 2), data.size(), DecodeStatus::kDamaged},
      {"more than its size", packed, data.size() - 1, DecodeStatus::kDamaged},
      {"less than its size", packed, data.size() + 1, DecodeStatus::kDamaged},
      {"not deflate", std::string(100, '\xff'), 100, DecodeStatus::kDamaged},
  };
  test::ExpectEachMember(cases, Inflate, data);
}

TEST(Inflate, StopsWhenTheOutputRefuses) {
  std::string packed = RawDeflate(std::string(1 << 20, 'z'));
  test::ExpectStopsWhenTheOutputRefuses(Inflate, packed, 1 << 20);
}

}  // namespace
}  // namespace vz
