// The LZW core on hand-made code streams: the string being defined, the clear code and the
// padding after it, and the codes a damaged stream holds.
#include "decode/arc_lzw.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/decoded.h"

namespace vz {
namespace {

// `codes` packed lowest bit first at `width` bits each.
std::string PackLsb(const std::vector<unsigned>& codes, int width) {
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned code : codes) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      bytes += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) bytes += static_cast<char>(bits);
  return bytes;
}

// `codes` packed highest bit first at 12 bits each.
std::string PackMsb12(const std::vector<unsigned>& codes) {
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned code : codes) {
    bits = bits << 12 | code;
    count += 12;
    while (count >= 8) {
      bytes += static_cast<char>((bits >> (count - 8)) & 0xFF);
      count -= 8;
    }
  }
  if (count > 0) bytes += static_cast<char>((bits << (8 - count)) & 0xFF);
  return bytes;
}

test::Decoded Dynamic(std::string_view packed, std::uint64_t size, bool run_length = false) {
  return test::DecodeWith(packed, [&](ByteInput& in, const ByteOutput& out) {
    return DecodeArcDynamicLzw(in, 12, run_length, size, out);
  });
}

TEST(ArcLzwTest, DynamicCodes) {
  const std::vector<unsigned> padding(6, 0);
  std::vector<unsigned> cleared = {'a', 256};
  cleared.insert(cleared.end(), padding.begin(), padding.end());
  cleared.push_back('b');
  cleared.push_back(257);  // after a clear, 257 is again the next string to be defined
  const test::StreamCase cases[] = {
      // Code 256 after the first is no string; 257 on are defined as they are used.
      {"strings being defined", PackLsb({'a', 257, 258}, 9), 6, DecodeStatus::kOk, "aaaaaa"},
      {"a known string", PackLsb({'a', 'b', 257, 258}, 9), 6, DecodeStatus::kOk, "ababba"},
      {"the clear code skips its group", PackLsb(cleared, 9), 4, DecodeStatus::kOk, "abbb"},
      {"a code not yet defined", PackLsb({'a', 259}, 9), 4, DecodeStatus::kDamaged, "a"},
      {"a first code that is a string", PackLsb({257}, 9), 2, DecodeStatus::kDamaged, ""},
      {"two clears", PackLsb({'a', 256, 0, 0, 0, 0, 0, 0, 256}, 9), 2, DecodeStatus::kDamaged, "a"},
      {"data ends early", PackLsb({'a', 'b'}, 9), 3, DecodeStatus::kDamaged, "ab"},
      {"a code cut by the end", PackLsb({'a', 'b'}, 9).substr(0, 2), 2, DecodeStatus::kDamaged,
       "a"},
      {"stops at the size", PackLsb({'a', 257, 258}, 9), 4, DecodeStatus::kOk, "aaaa"},
  };
  test::ExpectEachStream(
      cases, [](std::string_view packed, std::uint64_t size) { return Dynamic(packed, size); });
}

TEST(ArcLzwTest, DynamicCodesThroughTheRunLengthStage) {
  test::Decoded d = Dynamic(PackLsb({'a', 0x90, 5, 0x90, 0}, 9), 6, true);
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.bytes, "aaaaa\x90");
}

// Before any string is defined, the table holds the 256 bytes in 256 slots of its 4096: a
// first code names one of them or the stream is damaged.
TEST(ArcLzwTest, HashedTableStartsWithEachByteInOneSlot) {
  for (ArcLzwHash hash : {ArcLzwHash::kMidSquare, ArcLzwHash::kMultiply}) {
    std::set<std::string> bytes;
    int damaged = 0;
    for (unsigned code = 0; code < 4096; ++code) {
      const std::string packed = PackMsb12({code});
      ByteInput in(packed);
      std::string out;
      DecodeStatus s = DecodeArcHashedLzw(in, hash, false, 1, [&](std::string_view b) {
        out.append(b);
        return true;
      });
      if (s == DecodeStatus::kOk) bytes.insert(out);
      if (s == DecodeStatus::kDamaged && out.empty()) ++damaged;
    }
    EXPECT_EQ(bytes.size(), 256u);
    EXPECT_EQ(damaged, 4096 - 256);
  }
}

TEST(ArcLzwTest, RefusedOutputStops) {
  const std::string packed = PackLsb({'a', 257, 258}, 9);
  ByteInput in(packed);
  EXPECT_EQ(DecodeArcDynamicLzw(in, 12, false, 6, [](std::string_view) { return false; }),
            DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
