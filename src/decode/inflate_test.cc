// The bounds around zlib: a member is whole only when its stream ends at exactly its size,
// and nothing past the size ever reaches the output.
#include "decode/inflate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/decoded.h"
#include "support/raw_deflate.h"

namespace vz {
namespace {

TEST(Inflate, WholeOnlyAtExactlyItsSize) {
  std::string data;
  for (int i = 0; i < 50000; ++i) data += std::to_string(i % 977) + ",";
  std::string packed = test::RawDeflate(data);
  const test::MemberCase cases[] = {
      {"whole", packed, data.size(), DecodeStatus::kOk},
      {"empty member", test::RawDeflate(""), 0, DecodeStatus::kOk},
      {"cut short", packed.substr(0, packed.size() / 2), data.size(), DecodeStatus::kDamaged},
      {"more than its size", packed, data.size() - 1, DecodeStatus::kDamaged},
      {"less than its size", packed, data.size() + 1, DecodeStatus::kDamaged},
      {"not deflate", std::string(100, '\xff'), 100, DecodeStatus::kDamaged},
  };
  test::ExpectEachMember(cases, Inflate, data);
}

TEST(Inflate, StopsWhenTheOutputRefuses) {
  std::string packed = test::RawDeflate(std::string(1 << 20, 'z'));
  test::ExpectStopsWhenTheOutputRefuses(Inflate, packed, 1 << 20);
}

}  // namespace
}  // namespace vz
