// Shrunk streams written here code by code (no Debian tool shrinks; the corpus's real ones
// are checked against unzip in the ZIP reader's test): a code used as it is being defined,
// the code size raised, leaves freed and reused lowest first, and impossible controls.
#include "decode/unshrink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/pak_streams.h"

namespace vz {
namespace {

// Codes with the width each is written at.
std::string Codes(const std::vector<std::pair<std::uint32_t, int>>& codes) {
  test::LsbWriter w;
  for (auto [code, bits] : codes) w.Put(code, bits);
  return w.Bytes();
}

std::string Nine(const std::vector<std::uint32_t>& codes) {
  std::vector<std::pair<std::uint32_t, int>> c;
  for (std::uint32_t code : codes) c.emplace_back(code, 9);
  return Codes(c);
}

test::Decoded Decode(const std::string& packed, std::uint64_t size) {
  return test::DecodeWith(
      packed, [&](ByteInput& in, const ByteOutput& out) { return Unshrink(in, size, out); });
}

TEST(Unshrink, DecodesTheTreeAsTheStreamShapesIt) {
  const std::pair<std::string, std::string> cases[] = {
      // 257 = "ab", 258 = "ba"; 259 is being defined as it is used: "ab" + "a".
      {Nine({'a', 'b', 257, 259}), "abababa"},
      {Codes({{'a', 9}, {256, 9}, {1, 9}, {'b', 10}, {257, 10}}), "abab"},
      // 257 = "ab" and 258 = "bc" are leaves: freed, then reused as 257 = "cd", 258 = "dc".
      {Nine({'a', 'b', 'c', 256, 2, 'd', 257, 258}), "abcdcddc"},
  };
  for (const auto& [packed, want] : cases) {
    test::Decoded d = Decode(packed, want.size());
    EXPECT_EQ(d.status, DecodeStatus::kOk) << want;
    EXPECT_EQ(d.bytes, want);
  }
}

TEST(Unshrink, ImpossibleCodesAndCutStreamsAreDamaged) {
  const std::string cases[] = {
      Nine({'a', 256, 3, 'b'}),
      Nine({300, 'a'}),
      Codes({{'a', 9},
             {256, 9},
             {1, 9},
             {256, 10},
             {1, 10},
             {256, 11},
             {1, 11},
             {256, 12},
             {1, 12},
             {256, 13},
             {1, 13},
             {'b', 13}}),
  };
  for (const std::string& packed : cases)
    EXPECT_EQ(Decode(packed, 2).status, DecodeStatus::kDamaged);
  const std::string whole = Nine({'a', 'b', 257, 259, 'c'});
  ASSERT_EQ(Decode(whole, 8).status, DecodeStatus::kOk);
  for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
    test::Decoded d = Decode(whole.substr(0, cut), 8);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged) << cut;
    EXPECT_LE(d.bytes.size(), 8u);
  }
}

}  // namespace
}  // namespace vz
