// The -lh3- decoder on streams the Java LHA library packs (the one Debian tool that writes
// them), and on hand-made blocks for the codes the library never writes: codes of one
// symbol, the fixed position code, a block count of zero, and impossible code lengths.
#include "decode/lh3.h"

#include <gtest/gtest.h>

#include <string>

#include "support/jlha.h"
#include "support/lzh_methods.h"

namespace vz {
namespace {

TEST(Lh3, DecodesWhatTheLibraryPacksAndEndsOnDamage) {
  if (std::string why = test::WhyNoJlha(); !why.empty()) GTEST_SKIP() << why;
  test::CheckOnJlhaStreams("-lh3-", DecodeLh3);
}

// Bits packed highest first.
class BitWriter {
 public:
  BitWriter& Bits(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      last_ = static_cast<char>(last_ | (value >> i & 1) << (7 - used_));
      if (++used_ == 8) {
        out_ += last_;
        last_ = 0;
        used_ = 0;
      }
    }
    return *this;
  }
  // A literal code of the one symbol `c`: three lengths of 1, then the symbol.
  BitWriter& SingleLiteral(int c) {
    return Bits(0b10000, 5).Bits(0b10000, 5).Bits(0b10000, 5).Bits(c, 9);
  }
  // A position code of the one symbol `p`: three lengths of 1, then the symbol.
  BitWriter& SinglePosition(int p) {
    return Bits(1, 1).Bits(1, 4).Bits(1, 4).Bits(1, 4).Bits(p, 7);
  }
  std::string bytes() const { return out_ + (used_ ? std::string(1, last_) : "") + "\0\0"; }

 private:
  std::string out_;
  char last_ = 0;
  int used_ = 0;
};

std::string Decode(const std::string& packed, std::uint64_t size, DecodeStatus* status) {
  ByteInput in(packed);
  std::string out;
  *status = DecodeLh3(in, size, [&](std::string_view b) {
    out.append(b);
    return true;
  });
  return out;
}

TEST(Lh3, HandMadeBlocks) {
  BitWriter w;
  // Three A's from a code of one literal, the fixed position code unused.
  w.Bits(3, 16).SingleLiteral('A').Bits(0, 1);
  // Two copies of 7 from one back, by a code of one length and of one position: only the
  // low six bits of each position are written.
  w.Bits(2, 16).SingleLiteral(256 + 7 - 3).SinglePosition(0).Bits(0, 6).Bits(0, 6);
  // A copy of 3 from two back through the fixed position code (position 0: the two bits 00).
  w.Bits(1, 16).SingleLiteral(256).Bits(0, 1).Bits(0, 2).Bits(1, 6);
  // The extended length: 285 and 8 more bits (here 255) copy 287 bytes; the position from
  // 65 back (position code 1 and six zero bits) reaches into the spaces the window starts as.
  w.Bits(1, 16).SingleLiteral(285).SinglePosition(1).Bits(255, 8).Bits(0, 6);
  std::string expected = std::string(3 + 14 + 3, 'A');
  std::string window = std::string(8192, ' ') + expected;
  for (int i = 0; i < 287; ++i) window += window[window.size() - 65];
  expected = window.substr(8192);
  DecodeStatus status;
  EXPECT_EQ(Decode(w.bytes(), expected.size(), &status), expected);
  EXPECT_EQ(status, DecodeStatus::kOk);
}

TEST(Lh3, ImpossibleCodesAreDamage) {
  // Lengths of 2 for five literals: more codes than exist.
  BitWriter over;
  over.Bits(1, 16);
  for (int i = 0; i < 286; ++i) over.Bits(i < 5 ? 0b10001 : 0, i < 5 ? 5 : 1);
  // A code of one literal naming a symbol beyond the 286.
  BitWriter beyond;
  beyond.Bits(1, 16).SingleLiteral(300);
  // A block cut off in its codes.
  BitWriter cut_off;
  cut_off.Bits(1, 16).SingleLiteral(256).Bits(1, 1).Bits(1, 4);
  std::string cut = cut_off.bytes().substr(0, 4);
  for (const std::string& packed : {over.bytes(), beyond.bytes(), cut}) {
    DecodeStatus status;
    std::string out = Decode(packed, 10, &status);
    EXPECT_EQ(status, DecodeStatus::kDamaged);
    EXPECT_LE(out.size(), 10u);
  }
  // A block count of 0 stands for 65,536 symbols: the one code lasts the whole member.
  BitWriter zero;
  zero.Bits(0, 16).SingleLiteral('z').Bits(0, 1);
  DecodeStatus status;
  EXPECT_EQ(Decode(zero.bytes(), 70000, &status), std::string(65536, 'z'));
  EXPECT_EQ(status, DecodeStatus::kDamaged);
}

}  // namespace
}  // namespace vz
