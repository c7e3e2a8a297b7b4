// The -lh3- decoder. Each block opens with its count of literal-or-length symbols (16 bits,
// 0 standing for 65,536), then the literal code: for each of its 286 symbols a bit, and where
// it is 1 four bits of the length less one. Three lengths of 1 first stand for a code of one
// symbol, given in 9 bits. A bit then says whether the position code follows, a 4-bit length
// for each of its 128 symbols (three 1s first: one symbol, in 7 bits), or is the fixed one.
// The last literal-or-length symbol takes 8 more bits that add to it; a position symbol is
// followed by its low six bits.
#include "decode/lh3.h"

#include <array>
#include <memory>

#include "decode/lzh_tree.h"

namespace vz {
namespace {

constexpr std::size_t kWindow = std::size_t{1} << 13;
constexpr int kLiteralCodes = 286;  // 256 literals, then lengths 3 to 31, the last extended
constexpr int kPositionCodes = 128;

using Bits = HighFirstBits;

struct Codes {
  LzhTree literal{10};
  LzhTree position{8};
};

// The fixed position code: lengths that grow by one at each of these symbols, from 2.
constexpr std::array<int, 7> kFixedSteps = {1, 1, 3, 6, 13, 31, 78};

bool FixedPositions(LzhTree& tree) {
  std::array<std::uint8_t, kPositionCodes> lengths{};
  int len = 2;
  std::size_t step = 0;
  for (int i = 0; i < kPositionCodes; ++i) {
    while (step < kFixedSteps.size() && kFixedSteps[step] == i) {
      ++len;
      ++step;
    }
    lengths[i] = static_cast<std::uint8_t>(len);
  }
  return tree.Build(lengths.data(), kPositionCodes);
}

// The lengths of one code, each by `read_length`; three lengths of 1 first mean a code of
// the one symbol given in `single_bits`.
template <typename ReadLength>
bool ReadCode(Bits& bits, LzhTree& tree, int symbols, int single_bits,
              const ReadLength& read_length) {
  std::array<std::uint8_t, kLiteralCodes> lengths{};
  for (int i = 0; i < symbols; ++i) {
    lengths[i] = static_cast<std::uint8_t>(read_length());
    if (i == 2 && lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1) {
      int only = static_cast<int>(bits.Get(single_bits));
      if (only >= symbols) return false;
      tree.Single(only);
      return !bits.past_end();
    }
  }
  return !bits.past_end() && tree.Build(lengths.data(), symbols);
}

bool ReadBlockCodes(Bits& bits, Codes& codes) {
  if (!ReadCode(bits, codes.literal, kLiteralCodes, 9,
                [&] { return bits.Get(1) != 0 ? static_cast<int>(bits.Get(4)) + 1 : 0; })) {
    return false;
  }
  if (bits.Get(1) == 0) return FixedPositions(codes.position);
  return ReadCode(bits, codes.position, kPositionCodes, 7,
                  [&] { return static_cast<int>(bits.Get(4)); });
}

}  // namespace

DecodeStatus DecodeLh3(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kWindow, size);
  window.Preset(kWindow, ' ');
  Bits bits(in);
  auto codes = std::make_unique<Codes>();
  std::uint32_t block_left = 0;
  bool damaged = false;
  while (!window.full()) {
    if (block_left == 0) {
      block_left = bits.Get(16);
      if (block_left == 0) block_left = 1u << 16;
      if (!ReadBlockCodes(bits, *codes)) {
        damaged = true;
        break;
      }
    }
    --block_left;
    int c = codes->literal.Decode(bits);
    if (c == kLiteralCodes - 1) c += static_cast<int>(bits.Get(8));
    LzhStep step = PutLzhSymbol(window, bits, c, [&]() -> std::size_t {
      int p = codes->position.Decode(bits);
      if (p < 0) return 0;
      return (static_cast<std::size_t>(p) << 6 | bits.Get(6)) + 1;
    });
    if (step == LzhStep::kDamaged) damaged = true;
    if (step != LzhStep::kNext) break;
  }
  return FinishLzh(window, damaged);
}

}  // namespace vz
