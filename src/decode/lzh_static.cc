// The static-Huffman LZ77 decoder: blocks of symbols, each block opening with the three
// canonical code tables it is coded with, every table checked before it is used.
#include "decode/lzh_static.h"

#include <array>
#include <memory>

#include "decode/lzh_tree.h"

namespace vz {
namespace {

constexpr int kLiteralCodes = 510;  // 256 literals, then copy lengths 3 to 256
constexpr int kLiteralCountBits = 9;
constexpr int kLengthCodes = 19;  // code lengths 0 to 16 of the literal tree and three zero runs
constexpr int kLengthCountBits = 5;
constexpr int kMaxCodeLength = 16;
constexpr int kLiteralFastBits = 10;
constexpr int kSmallFastBits = 8;

using Bits = HighFirstBits;

using Tree = LzhTree;

struct Trees {
  Tree literal{kLiteralFastBits};
  Tree lengths{kSmallFastBits};
  Tree position{kSmallFastBits};
};

// A tree of at most kLengthCodes symbols whose code lengths are written as 3-bit numbers,
// 7 extended by a run of 1 bits; after the `zeros_after`-th length, 2 bits give a run of
// zero lengths.
bool ReadSmallTree(Bits& bits, Tree& tree, int symbols, int count_bits, int zeros_after) {
  int n = static_cast<int>(bits.Get(count_bits));
  if (n == 0) {
    int only = static_cast<int>(bits.Get(count_bits));
    if (only >= symbols) return false;
    tree.Single(only);
    return true;
  }
  if (n > symbols) return false;
  std::array<std::uint8_t, kLengthCodes> lengths{};
  int i = 0;
  while (i < n) {
    int len = static_cast<int>(bits.Get(3));
    if (len == 7) {
      while (bits.Get(1) != 0) {
        if (++len > kMaxCodeLength) return false;
      }
    }
    lengths[i++] = static_cast<std::uint8_t>(len);
    if (i == zeros_after) {
      i += static_cast<int>(bits.Get(2));
      if (i > symbols) return false;
    }
    if (bits.past_end()) return false;
  }
  return tree.Build(lengths.data(), symbols);
}

// The literal tree, its code lengths coded with the length tree: lengths 3 to 18 stand for
// code lengths 1 to 16, 0 for one zero, 1 for 3 to 18 zeros, 2 for 20 to 531 zeros.
bool ReadLiteralTree(Bits& bits, Trees& trees) {
  int n = static_cast<int>(bits.Get(kLiteralCountBits));
  if (n == 0) {
    int only = static_cast<int>(bits.Get(kLiteralCountBits));
    if (only >= kLiteralCodes) return false;
    trees.literal.Single(only);
    return true;
  }
  if (n > kLiteralCodes) return false;
  std::array<std::uint8_t, kLiteralCodes> lengths{};
  int i = 0;
  while (i < n) {
    int c = trees.lengths.Decode(bits);
    if (c < 0 || bits.past_end()) return false;
    if (c > 2) {
      lengths[i++] = static_cast<std::uint8_t>(c - 2);
      continue;
    }
    int zeros = c == 0   ? 1
                : c == 1 ? static_cast<int>(bits.Get(4)) + 3
                         : static_cast<int>(bits.Get(kLiteralCountBits)) + 20;
    i += zeros;
    if (i > kLiteralCodes) return false;
  }
  return trees.literal.Build(lengths.data(), kLiteralCodes);
}

bool ReadBlockTrees(Bits& bits, Trees& trees, const LzhStaticParams& params) {
  return ReadSmallTree(bits, trees.lengths, kLengthCodes, kLengthCountBits, 3) &&
         ReadLiteralTree(bits, trees) &&
         ReadSmallTree(bits, trees.position, params.position_codes, params.position_count_bits,
                       -1) &&
         !bits.past_end();
}

}  // namespace

DecodeStatus DecodeLzhStatic(ByteInput& in, std::uint64_t size, const LzhStaticParams& params,
                             const ByteOutput& out) {
  OutWindow window(out, params.window, size);
  // The dictionary starts as spaces: a copy may reach back before the first byte.
  window.Preset(params.window, ' ');
  Bits bits(in);
  auto trees = std::make_unique<Trees>();
  std::uint32_t block_left = 0;
  bool damaged = false;
  while (!window.full()) {
    if (block_left == 0) {
      // A count of 0 stands for 65,536 symbols.
      block_left = bits.Get(16);
      if (block_left == 0) block_left = 1u << 16;
      // Through a copy of the reader: the reader itself never leaves this function, so that
      // the compiler may keep it in registers.
      Bits reading = bits;
      bool read = ReadBlockTrees(reading, *trees, params);
      bits = reading;
      if (!read) {
        damaged = true;
        break;
      }
    }
    --block_left;
    int c = trees->literal.Decode(bits);
    LzhStep step = PutLzhSymbol(window, bits, c, [&]() -> std::size_t {
      int p = trees->position.Decode(bits);
      if (p < 0) return 0;
      // Position code p > 0 is a distance of 2^(p-1) plus p-1 more bits, less one.
      return p == 0 ? 1 : (std::size_t{1} << (p - 1)) + bits.Get(p - 1) + 1;
    });
    if (step == LzhStep::kDamaged) damaged = true;
    if (step != LzhStep::kNext) break;
  }
  return FinishLzh(window, damaged);
}

}  // namespace vz
