// Method 4 codes written bit by bit, so each width, the longest length and farthest distance,
// and each way a stream can lie are seen on their own; real streams are in arj_test.cc.
#include "decode/arj_fastest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/decoded.h"

namespace vz {
namespace {

// Bits written highest first, as method 4 reads them.
class Bits {
 public:
  Bits& Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_ % 8));
      ++used_;
    }
    return *this;
  }
  Bits& Literal(std::uint8_t c) { return Put(0, 1).Put(c, 8); }
  // A length of 3..256 and a distance of 1..15872, in the fewest ones.
  Bits& Match(std::uint32_t length, std::uint32_t distance) {
    std::uint32_t n = length - 2;
    int width = 0;
    while (width < 7 && n >= (2u << width) - 1) ++width;
    Put((1u << width) - 1, width);
    if (width < 7) Put(0, 1);
    Put(n - ((1u << width) - 1), width);
    std::uint32_t d = distance - 1;
    int ones = 0;
    while (ones < 4 && d >= (2u << (9 + ones)) - 512) ++ones;
    Put((1u << ones) - 1, ones);
    if (ones < 4) Put(0, 1);
    Put(d - ((1u << (9 + ones)) - 512), 9 + ones);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

TEST(ArjFastest, LiteralsAndMatchesOfEveryWidth) {
  Bits b;
  std::string expected;
  for (char c : std::string("abcdefgh")) {
    b.Literal(static_cast<std::uint8_t>(c));
    expected += c;
  }
  // Lengths at each width's edges, copies overlapping themselves.
  for (std::uint32_t length : {3u, 4u, 5u, 8u, 9u, 17u, 33u, 65u, 129u, 256u}) {
    b.Match(length, 3);
    for (std::uint32_t i = 0; i < length; ++i) expected += expected[expected.size() - 3];
  }
  // Distances at each width's edges, up to the farthest.
  while (expected.size() < 16000) {
    char c = static_cast<char>('A' + expected.size() % 23);
    b.Literal(static_cast<std::uint8_t>(c));
    expected += c;
  }
  for (std::uint32_t distance :
       {1u, 512u, 513u, 1536u, 1537u, 3584u, 3585u, 7680u, 7681u, 15872u}) {
    b.Match(3, distance);
    for (int i = 0; i < 3; ++i) expected += expected[expected.size() - distance];
  }
  test::Decoded d = test::Decode(DecodeArjFastest, b.bytes(), expected.size());
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.bytes, expected);
}

TEST(ArjFastest, StreamsThatLie) {
  std::string abc = Bits().Literal('a').Literal('b').Literal('c').bytes();
  const test::StreamCase cases[] = {
      {"ends before the size", abc, 5, DecodeStatus::kDamaged, "abc"},
      {"holds more than the size: it stops there", abc, 2, DecodeStatus::kOk, "ab"},
      {"a match cut at the size", Bits().Literal('x').Match(10, 1).bytes(), 4, DecodeStatus::kOk,
       "xxxx"},
      {"a distance before the first byte", Bits().Literal('a').Match(3, 2).bytes(), 4,
       DecodeStatus::kDamaged, "a"},
      {"a distance into nothing written", Bits().Match(3, 15872).bytes(), 3, DecodeStatus::kDamaged,
       ""},
      {"a literal cut in its middle", abc.substr(0, 2), 3, DecodeStatus::kDamaged, "a"},
      {"nothing at all for a large size", "", 1u << 31, DecodeStatus::kDamaged, ""},
      {"empty member", "", 0, DecodeStatus::kOk, ""},
  };
  test::ExpectEachStream(cases, DecodeArjFastest);
}

TEST(ArjFastest, RefusedOutputStops) {
  std::string packed = Bits().Literal('a').Match(256, 1).Match(256, 1).bytes();
  ByteInput in(packed);
  EXPECT_EQ(DecodeArjFastest(in, 513, [](std::string_view) { return false; }),
            DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
