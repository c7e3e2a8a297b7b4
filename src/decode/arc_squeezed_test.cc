// The squeezed method on hand-made trees: a good one, and the impossible ones a stranger's
// archive may hold.
#include "decode/arc_squeezed.h"

#include <gtest/gtest.h>

#include "support/decoded.h"

namespace vz {
namespace {

using std::string_literals::operator""s;

// Node 0: 'a' on 0, node 1 on 1; node 1: 'b' on 0, the end on 1. Leaves are complemented.
const std::string kTree =
    "\x02\0"
    "\x9E\xFF\x01\0"
    "\x9D\xFF\xFF\xFE"s;

TEST(ArcSqueezedTest, DecodesTheTreeItCarries) {
  const test::StreamCase cases[] = {
      // Bits lowest first: 0 (a), 10 (b), 10 (b), 0 (a), 11 (end).
      {"up to the end code", kTree + "\xCA", 4, DecodeStatus::kOk, "abba"},
      {"up to the end of the data", kTree + "\x4A", 5, DecodeStatus::kOk, "abbab"},
      {"the end code too soon", kTree + "\xCA", 5, DecodeStatus::kDamaged, "abba"},
      {"through the run-length stage",
       "\x02\0"
       "\x9E\xFF\x01\0"
       "\x6F\xFF\xFC\xFF"s +
           "\x1A\x00"s,
       4, DecodeStatus::kOk, "aaaa"},
      {"no nodes", "\0\0\xFF"s, 1, DecodeStatus::kDamaged, ""},
      {"a table cut short",
       "\x03\0"
       "\x9E\xFF\x01\0"s,
       1, DecodeStatus::kDamaged, ""},
      {"a child past the table",
       "\x01\0"
       "\x9E\xFF\x05\0"s +
           "\x02",
       2, DecodeStatus::kDamaged, "a"},
      {"a leaf past the end value",
       "\x01\0"
       "\x00\x80\x00\x80"s +
           "\x00",
       1, DecodeStatus::kDamaged, ""},
      {"a tree that loops",
       "\x01\0"
       "\0\0\0\0"s +
           std::string(1000, '\x55'),
       1, DecodeStatus::kDamaged, ""},
  };
  test::ExpectEachStream(cases, DecodeArcSqueezed);
}

}  // namespace
}  // namespace vz
