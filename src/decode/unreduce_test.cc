// No Debian tool reduces, so the streams are written here bit by bit: escapes, copies of each
// factor's split of length and distance, copies reaching before the start, follower sets.
#include "decode/unreduce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pak_streams.h"

namespace vz {
namespace {

// A reduced stream of `escaped` (the stream before the follower coding) with every follower
// set empty but the one of byte 0, which holds `zero_followers`: the first byte of `escaped`
// is then sent as index `first_index` into it, or as a literal when that is negative.
std::string Reduced(const std::vector<int>& escaped, const std::string& zero_followers = "",
                    int first_index = -1) {
  test::LsbWriter w;
  for (int j = 255; j >= 0; --j) {
    const std::string set = j == 0 ? zero_followers : "";
    w.Put(static_cast<std::uint32_t>(set.size()), 6);
    for (char c : set) w.Put(static_cast<std::uint8_t>(c), 8);
  }
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    bool from_set = i == 0 && first_index >= 0;
    if (i == 0 && !zero_followers.empty()) w.Put(from_set ? 0 : 1, 1);
    if (from_set) {
      int bits = 1;
      while ((1u << bits) < zero_followers.size()) ++bits;
      w.Put(static_cast<std::uint32_t>(first_index), bits);
    } else {
      w.Put(static_cast<std::uint32_t>(escaped[i]), 8);
    }
  }
  return w.Bytes();
}

test::Decoded Decode(const std::string& packed, std::uint64_t size, int factor) {
  return test::DecodeWith(packed, [&](ByteInput& in, const ByteOutput& out) {
    return Unreduce(in, size, factor, out);
  });
}

TEST(Unreduce, EscapesAndCopiesOfEveryFactor) {
  struct Case {
    const char* what;
    int factor;
    std::vector<int> escaped;
    std::string want;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"literals and an escaped escape",
       1,
       {'a', 144, 0, 'b'},
       "a\x90"
       "b"},
      // V = 0x01: length 1 (+3); distance byte 2 (+1): 4 bytes from 3 back.
      {"copy, factor 1", 1, {'a', 'b', 'c', 144, 0x01, 2}, "abcabca"},
      // Factor 1 takes V's top bit as the distance's ninth: 258 back, before the start.
      {"distance's high bit, factor 1", 1, {'x', 144, 0x81, 1}, "x" + std::string(4, '\0')},
      {"copy, factor 4", 4, {'a', 'b', 144, 0x02, 1}, "abababa"},
      // A length of all ones takes the next byte as more length.
      {"long length, factor 2", 2, {'z', 144, 0x3F, 2, 0}, std::string(69, 'z')},
      // From 4 back with 2 written: two zeros, then the copy's own bytes.
      {"zeros, then the copy, factor 3",
       3,
       {'a', 'b', 144, 0x02, 3},
       "ab" + nul + nul + "ab" + nul},
  };
  for (const Case& c : cases) {
    test::Decoded d = Decode(Reduced(c.escaped), c.want.size(), c.factor);
    EXPECT_EQ(d.status, DecodeStatus::kOk) << c.what;
    EXPECT_EQ(d.bytes, c.want) << c.what;
  }
}

TEST(Unreduce, BytesFromAFollowerSet) {
  test::Decoded d = Decode(Reduced({'b', 'c'}, "ab", 1), 2, 1);
  EXPECT_EQ(d.status, DecodeStatus::kOk);
  EXPECT_EQ(d.bytes, "bc");
  // An index past the set's end.
  EXPECT_EQ(Decode(Reduced({'b'}, "abc", 3), 1, 1).status, DecodeStatus::kDamaged);
}

TEST(Unreduce, DamagedInputEndsWithinTheSize) {
  std::string whole = Reduced({'a', 'b', 'c', 144, 0x7F, 255, 0});
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    test::Decoded d = Decode(whole.substr(0, cut), 400, 1);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged) << cut;
    EXPECT_LE(d.bytes.size(), 400u);
  }
  EXPECT_EQ(Decode(whole, 3 + 127 + 255 + 3, 1).status, DecodeStatus::kOk);
  EXPECT_EQ(Decode(whole, 10, 9).status, DecodeStatus::kDamaged);
}

}  // namespace
}  // namespace vz
