// The deflate64 decoder: deflate's blocks as zlib writes them (where the two formats agree),
// and hand-made fixed blocks for what is deflate64's own: lengths beyond 258 and distances
// beyond 32 KB; damage of every kind ends kDamaged and never gives more than the size.
#include "decode/deflate64.h"

#include <gtest/gtest.h>

#include <string>

#include "support/raw_deflate.h"

namespace vz {
namespace {

// Words in an order of their own: no repeat reaches 258 bytes, where deflate and deflate64
// code a length differently.
std::string Words(int n) {
  const char* words[] = {"archive ", "member ",  "listing ", "entry ",  "text\r\n",
                         "folder ",  "decoder ", "window ",  "length ", "distance "};
  std::string text;
  std::uint32_t x = 7;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    text += words[(x >> 16) % 10];
  }
  return text;
}

// Bits packed lowest first; a Huffman code highest bit first.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit(value >> i & 1);
  }
  void Code(std::uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(code >> i & 1);
  }
  // A symbol of the fixed literal/length code.
  void Fixed(int symbol) {
    if (symbol < 144) {
      Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
      Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
      Code(symbol - 256, 7);
    } else {
      Code(0xC0 + symbol - 280, 8);
    }
  }
  std::string bytes() const { return out_ + (used_ ? std::string(1, last_) : ""); }

 private:
  void Bit(std::uint32_t b) {
    last_ = static_cast<char>(last_ | b << used_);
    if (++used_ == 8) {
      out_ += last_;
      last_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  char last_ = 0;
  int used_ = 0;
};

// One last fixed block: "ABC", then `run` more C's by the long length code (16 extra bits)
// from one back, then "ABC" again from `run` + 3 back by a distance code of deflate64's own.
std::string FarCopy(std::uint32_t run) {
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(1, 2);
  for (char c : std::string("ABC")) w.Fixed(c);
  for (std::uint32_t left = run; left > 0;) {
    std::uint32_t n = std::min<std::uint32_t>(left, 65538);
    w.Fixed(285);
    w.Bits(n - 3, 16);
    w.Code(0, 5);
    left -= n;
  }
  std::uint32_t distance = run + 3;
  int code = distance >= 49153 ? 31 : 30;
  w.Fixed(257);
  w.Code(code, 5);
  w.Bits(distance - (code == 31 ? 49153 : 32769), 14);
  w.Fixed(256);
  return w.bytes();
}

TEST(Deflate64, DecodesWhatDeflateAndDeflate64Share) {
  std::string text = Words(40000);
  for (int level : {0, 1, 9}) {
    std::string packed = test::RawDeflate(text, level);
    ByteInput in(packed);
    std::string out;
    EXPECT_EQ(InflateDeflate64(in, text.size(),
                               [&](std::string_view b) {
                                 out.append(b);
                                 return true;
                               }),
              DecodeStatus::kOk)
        << "level " << level;
    EXPECT_EQ(out, text) << "level " << level;
  }
}

TEST(Deflate64, LongLengthsAndFarDistances) {
  for (std::uint32_t run : {40000u, 60000u, 65530u}) {
    std::string packed = FarCopy(run);
    std::string expected = "ABC" + std::string(run, 'C') + "ABC";
    ByteInput in(packed);
    std::string out;
    EXPECT_EQ(InflateDeflate64(in, expected.size(),
                               [&](std::string_view b) {
                                 out.append(b);
                                 return true;
                               }),
              DecodeStatus::kOk)
        << run;
    EXPECT_EQ(out, expected) << run;
  }
}

TEST(Deflate64, DamageEndsDamagedWithinTheSize) {
  std::string text = Words(20000);
  std::string packed = test::RawDeflate(text, 9);
  std::string far = FarCopy(40000);
  std::uint64_t far_size = 40006;
  BitWriter before_first;  // a copy from one back as the first thing in the member
  before_first.Bits(1, 1);
  before_first.Bits(1, 2);
  before_first.Fixed(257);
  before_first.Code(0, 5);
  before_first.Fixed(256);
  BitWriter unused_length;  // symbol 286 exists in the fixed code but means nothing
  unused_length.Bits(1, 1);
  unused_length.Bits(1, 2);
  unused_length.Fixed(286);
  BitWriter reserved_type;
  reserved_type.Bits(1, 1);
  reserved_type.Bits(3, 2);
  BitWriter bad_stored;  // a stored block whose length and its complement disagree
  bad_stored.Bits(1, 1);
  bad_stored.Bits(0, 2);
  bad_stored.Bits(0, 5);
  bad_stored.Bits(5, 16);
  bad_stored.Bits(5, 16);
  struct Case {
    const char* what;
    std::string input;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"cut short", packed.substr(0, packed.size() / 2), text.size()},
      {"more than its size", packed, text.size() - 1},
      {"less than its size", packed, text.size() + 1},
      {"far copy, more than its size", far, far_size - 1},
      {"far copy cut short", far.substr(0, far.size() - 3), far_size},
      {"a copy before the first byte", before_first.bytes(), 10},
      {"an unused length code", unused_length.bytes(), 10},
      {"the reserved block type", reserved_type.bytes(), 10},
      {"a stored length with a wrong complement", bad_stored.bytes() + "abcde", 5},
      {"over-subscribed code lengths", std::string("\x05\xE0\xFF\xFF\xFF\xFF\xFF", 7), 10},
      {"nothing", "", 10},
  };
  for (const Case& c : cases) {
    ByteInput in(c.input);
    std::uint64_t out = 0;
    EXPECT_EQ(InflateDeflate64(in, c.size,
                               [&](std::string_view b) {
                                 out += b.size();
                                 return true;
                               }),
              DecodeStatus::kDamaged)
        << c.what;
    EXPECT_LE(out, c.size) << c.what;
  }
}

TEST(Deflate64, StopsWhenTheOutputRefuses) {
  std::string text = Words(40000);
  std::string packed = test::RawDeflate(text, 1);
  ByteInput in(packed);
  int calls = 0;
  EXPECT_EQ(InflateDeflate64(in, text.size(), [&](std::string_view) { return ++calls < 2; }),
            DecodeStatus::kStopped);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vz
