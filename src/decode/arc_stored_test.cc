// Stored members: the bytes as they are, exactly the original size of them.
#include "decode/arc_stored.h"

#include <gtest/gtest.h>

#include "support/decoded.h"

namespace vz {
namespace {

TEST(ArcStoredTest, CopiesExactlyTheOriginalSize) {
  const std::string big(200000, 'x');
  const test::StreamCase cases[] = {
      {"whole", "abc", 3, DecodeStatus::kOk, "abc"},
      {"empty", "", 0, DecodeStatus::kOk, ""},
      {"more than its size", "abcdef", 3, DecodeStatus::kOk, "abc"},
      {"less than its size", "ab", 3, DecodeStatus::kDamaged, "ab"},
      {"larger than one buffer", big, big.size(), DecodeStatus::kOk, big},
  };
  test::ExpectEachStream(cases, DecodeArcStored);
  ByteInput in(std::string_view("abc"));
  EXPECT_EQ(DecodeArcStored(in, 3, [](std::string_view) { return false; }), DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
