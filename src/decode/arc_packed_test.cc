// The packed method, and with it the run-length stage every other ARC method but stored and
// squashed shares.
#include "decode/arc_packed.h"

#include <gtest/gtest.h>

#include "support/decoded.h"

namespace vz {
namespace {

TEST(ArcPackedTest, ExpandsRunsAndEscapes) {
  using std::string_literals::operator""s;
  const test::StreamCase cases[] = {
      {"plain bytes", "abc", 3, DecodeStatus::kOk, "abc"},
      {"a run", "a\x90\x05z", 6, DecodeStatus::kOk, "aaaaaz"},
      {"a literal 0x90", "a\x90\0b"s, 3, DecodeStatus::kOk,
       "a\x90"
       "b"},
      {"a run after a literal 0x90 repeats the byte before it", "a\x90\0\x90\x03"s, 4,
       DecodeStatus::kOk,
       "a\x90"
       "aa"},
      {"a run first repeats zeros", "\x90\x03", 2, DecodeStatus::kOk, "\0\0"s},
      {"a count of one adds nothing",
       "a\x90\x01"
       "b",
       2, DecodeStatus::kOk, "ab"},
      {"a long run stops at the size", "a\x90\xFF", 10, DecodeStatus::kOk, "aaaaaaaaaa"},
      {"a marker at the very end", "ab\x90", 2, DecodeStatus::kOk, "ab"},
      {"too little data", "a\x90\x03", 4, DecodeStatus::kDamaged, "aaa"},
  };
  test::ExpectEachStream(cases, DecodeArcPacked);
}

TEST(ArcPackedTest, RefusedOutputStops) {
  const std::string packed = "a\x90\xFF";
  ByteInput in(packed);
  EXPECT_EQ(DecodeArcPacked(in, 255, [](std::string_view) { return false; }),
            DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
