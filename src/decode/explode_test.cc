// Imploded streams written here bit by bit (no Debian tool implodes; the corpus's real ones
// are checked against unzip in the ZIP reader's test): both windows, both tree counts, copies
// reaching before the start, and trees no encoder could write.
#include "decode/explode.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pak_streams.h"

namespace vz {
namespace {

// A tree description giving all 2^bits symbols `bits` bits: runs of 16 equal lengths.
std::string EvenTree(int bits) {
  int runs = (1 << bits) / 16;
  return std::string(1, static_cast<char>(runs - 1)) +
         std::string(static_cast<std::size_t>(runs), static_cast<char>(0xF0 | (bits - 1)));
}

// Writes an imploded stream over the even trees, whose code for a symbol is the symbol itself.
class Imploder {
 public:
  explicit Imploder(ImplodeKind kind) : kind_(kind) {}
  Imploder& Literal(std::uint8_t c) {
    w_.Put(1, 1);
    if (kind_.literal_tree) {
      Code(c, 8);
    } else {
      w_.Put(c, 8);
    }
    return *this;
  }
  Imploder& Match(std::size_t distance, std::size_t length) {
    int low = kind_.large_window ? 7 : 6;
    std::size_t d = distance - 1;
    w_.Put(0, 1);
    w_.Put(static_cast<std::uint32_t>(d & ((1u << low) - 1)), low);
    Code(static_cast<std::uint32_t>(d >> low), 6);
    std::size_t l = length - (kind_.literal_tree ? 3 : 2);
    Code(static_cast<std::uint32_t>(std::min<std::size_t>(l, 63)), 6);
    if (l >= 63) w_.Put(static_cast<std::uint32_t>(l - 63), 8);
    return *this;
  }
  std::string Bytes() const {
    return (kind_.literal_tree ? EvenTree(8) : "") + EvenTree(6) + EvenTree(6) + w_.Bytes();
  }

 private:
  // Codes go out inverted, highest bit first.
  void Code(std::uint32_t symbol, int bits) {
    for (int i = bits - 1; i >= 0; --i) w_.Put(((symbol >> i) & 1) ^ 1, 1);
  }
  ImplodeKind kind_;
  test::LsbWriter w_;
};

test::Decoded Decode(const std::string& packed, std::uint64_t size, ImplodeKind kind) {
  return test::DecodeWith(
      packed, [&](ByteInput& in, const ByteOutput& out) { return Explode(in, size, kind, out); });
}

TEST(Explode, LiteralsAndCopiesOfEveryKind) {
  constexpr ImplodeKind kSmall{false, false};
  constexpr ImplodeKind kLarge{true, false};
  constexpr ImplodeKind kThreeTrees{false, true};
  std::string far;
  Imploder far_stream(kLarge);
  for (int i = 0; i < 5000; ++i) {
    far += static_cast<char>(i % 251);
    far_stream.Literal(static_cast<std::uint8_t>(i % 251));
  }
  far += far.substr(5000 - 4500, 3);
  far_stream.Match(4500, 3);
  struct Case {
    const char* what;
    ImplodeKind kind;
    std::string packed;
    std::string want;
  };
  const Case cases[] = {
      {"copy", kSmall, Imploder(kSmall).Literal('a').Literal('b').Literal('c').Match(3, 4).Bytes(),
       "abcabca"},
      {"before the start gives zeros", kSmall, Imploder(kSmall).Match(5, 3).Literal('x').Bytes(),
       std::string(3, '\0') + "x"},
      {"length past 63", kSmall, Imploder(kSmall).Literal('a').Match(1, 75).Bytes(),
       std::string(76, 'a')},
      {"8 KB window", kLarge, far_stream.Bytes(), far},
      {"coded literals, longer least copy", kThreeTrees,
       Imploder(kThreeTrees).Literal('q').Match(1, 3).Bytes(), "qqqq"},
  };
  for (const Case& c : cases) {
    test::Decoded d = Decode(c.packed, c.want.size(), c.kind);
    EXPECT_EQ(d.status, DecodeStatus::kOk) << c.what;
    EXPECT_EQ(d.bytes, c.want) << c.what;
  }
}

TEST(Explode, ImpossibleTreesAndCutStreamsAreDamaged) {
  constexpr ImplodeKind kSmall{false, false};
  const std::string bits = Imploder(kSmall).Literal('a').Match(1, 10).Bytes().substr(10);
  const std::string cases[] = {
      std::string("\x03\xF0\xF0\xF0\xF0", 5) + EvenTree(6) + bits,      // 64 codes of one bit
      std::string("\x00\xF5", 2) + EvenTree(6) + bits,                  // 16 lengths of 64
      std::string("\x04\xF5\xF5\xF5\xF5\xF5", 6) + EvenTree(6) + bits,  // 80 lengths of 64
  };
  for (const std::string& packed : cases) {
    EXPECT_EQ(Decode(packed, 11, kSmall).status, DecodeStatus::kDamaged);
  }
  const std::string whole = Imploder(kSmall).Literal('a').Match(1, 10).Bytes();
  ASSERT_EQ(Decode(whole, 11, kSmall).status, DecodeStatus::kOk);
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    test::Decoded d = Decode(whole.substr(0, cut), 11, kSmall);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged) << cut;
    EXPECT_LE(d.bytes.size(), 11u);
  }
}

}  // namespace
}  // namespace vz
