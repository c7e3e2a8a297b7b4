// The bounds around libbz2: a member is whole only when its stream ends at exactly its size,
// and nothing past the size ever reaches the output.
#include "decode/bzip2.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <string>

#include "support/decoded.h"

namespace vz {
namespace {

std::string Bzip2(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  unsigned length = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(length);
  return out;
}

TEST(Bzip2, WholeOnlyAtExactlyItsSize) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data += std::to_string(i % 977) + ",";
  std::string packed = Bzip2(data);
  std::string damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  const test::MemberCase cases[] = {
      {"whole, several blocks", packed, data.size(), DecodeStatus::kOk},
      {"empty member", Bzip2(""), 0, DecodeStatus::kOk},
      {"cut short", packed.substr(0, packed.size() / 2), data.size(), DecodeStatus::kDamaged},
      {"a flipped byte", damaged, data.size(), DecodeStatus::kDamaged},
      {"more than its size", packed, data.size() - 1, DecodeStatus::kDamaged},
      {"less than its size", packed, data.size() + 1, DecodeStatus::kDamaged},
      {"not bzip2", std::string(100, 'B'), 100, DecodeStatus::kDamaged},
      {"nothing", "", 10, DecodeStatus::kDamaged},
  };
  test::ExpectEachMember(cases, DecodeBzip2, data);
}

TEST(Bzip2, StopsWhenTheOutputRefuses) {
  std::string packed = Bzip2(std::string(1 << 20, 'z'));
  test::ExpectStopsWhenTheOutputRefuses(DecodeBzip2, packed, 1 << 20);
}

}  // namespace
}  // namespace vz
