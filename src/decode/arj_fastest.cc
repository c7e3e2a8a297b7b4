// The codes of ARJ method 4, read highest bit first. A code starts with a length: up to 7
// one-bits, ended by a zero-bit unless all 7 are there; their count k picks k more bits, and
// the length is 2^k - 1 plus them. Length 0 is a literal: the next 8 bits. Otherwise the
// match is 2 bytes longer, and its distance follows the same way: up to 4 one-bits over a
// base width of 9, 2^w - 512 plus w more bits, one less than the distance.
#include "decode/arj_fastest.h"

namespace vz {
namespace {

constexpr int kLengthOnes = 7;
constexpr int kDistanceBase = 9;
constexpr int kDistanceOnes = 4;
// The farthest distance a code can hold: (2^13 - 512) + (2^13 - 1) + 1.
constexpr std::size_t kWindow = (1u << 14) - (1u << kDistanceBase);

// The count of one-bits before a zero-bit, at most `most` (then no zero-bit follows).
int CountOnes(HighFirstBits& bits, int most) {
  int ones = 0;
  while (ones < most && bits.Get(1) != 0) ++ones;
  return ones;
}

}  // namespace

DecodeStatus DecodeArjFastest(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  HighFirstBits bits(in);
  OutWindow window(out, kWindow, size);
  while (!window.full()) {
    int width = CountOnes(bits, kLengthOnes);
    std::uint32_t length = (1u << width) - 1 + (width > 0 ? bits.Get(width) : 0);
    bool ok;
    if (length == 0) {
      std::uint8_t literal = static_cast<std::uint8_t>(bits.Get(8));
      if (bits.past_end()) break;
      ok = window.Put(literal);
    } else {
      width = kDistanceBase + CountOnes(bits, kDistanceOnes);
      std::uint32_t distance = (1u << width) - (1u << kDistanceBase) + bits.Get(width) + 1;
      if (bits.past_end()) break;
      ok = window.Copy(distance, length + 2);
    }
    if (!ok) break;
  }
  return window.Finish();
}

}  // namespace vz
