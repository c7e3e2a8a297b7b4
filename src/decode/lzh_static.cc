// The static-Huffman LZ77 decoder: blocks of symbols, each block opening with the three
// canonical code tables it is coded with, every table checked before it is used.
#include "decode/lzh_static.h"

#include <array>
#include <memory>

namespace vz {
namespace {

constexpr int kLiteralCodes = 510;  // 256 literals, then copy lengths 3 to 256
constexpr int kLiteralCountBits = 9;
constexpr int kLengthCodes = 19;  // code lengths 0 to 16 of the literal tree and three zero runs
constexpr int kLengthCountBits = 5;
constexpr int kMaxCodeLength = 16;
constexpr int kMinCopy = 3;
constexpr int kLiteralFastBits = 10;
constexpr int kSmallFastBits = 8;

using Bits = HighFirstBits;

// A canonical Huffman code: codes of each length in symbol order, shorter lengths first. A
// table on the first `fast_bits` bits finds the short codes; longer ones are found by length.
class Tree {
 public:
  explicit Tree(int fast_bits) : fast_bits_(fast_bits) {}

  // False when the lengths ask for more codes than exist (an incomplete code is accepted:
  // its missing codes are damage when met).
  bool Build(const std::uint8_t* lengths, int n) {
    std::array<int, kMaxCodeLength + 1> count{};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    int at = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      left = left * 2 - count[len];
      if (left < 0) return false;
      index_[len] = at;
      count_[len] = count[len];
      at += count[len];
    }
    std::array<int, kMaxCodeLength + 1> next = index_;
    for (int i = 0; i < n; ++i) {
      if (lengths[i] != 0) sorted_[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    std::size_t fast_size = std::size_t{1} << fast_bits_;
    std::fill_n(fast_.begin(), fast_size, 0u);
    int code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      first_[len] = code;
      if (len <= fast_bits_) {
        int span = 1 << (fast_bits_ - len);
        for (int k = 0; k < count_[len]; ++k) {
          std::uint32_t entry =
              kValid | (static_cast<std::uint32_t>(len) << 16) | sorted_[index_[len] + k];
          std::fill_n(fast_.begin() + (code + k) * span, span, entry);
        }
      }
      code = (code + count_[len]) << 1;
    }
    return true;
  }

  // A code of one symbol, taking no bits.
  void Single(int symbol) {
    std::fill_n(fast_.begin(), std::size_t{1} << fast_bits_,
                kValid | static_cast<std::uint32_t>(symbol));
  }

  // The next symbol, or -1 for a code the tree does not have.
  int Decode(Bits& bits) const {
    std::uint32_t v = bits.Peek(kMaxCodeLength);
    std::uint32_t entry = fast_[v >> (kMaxCodeLength - fast_bits_)];
    if (entry & kValid) {
      bits.Skip(static_cast<int>((entry >> 16) & 0x1F));
      return static_cast<int>(entry & 0xFFFF);
    }
    int found = DecodeLong(v);
    if (found < 0) return -1;
    bits.Skip(found >> 16);
    return found & 0xFFFF;
  }

 private:
  static constexpr std::uint32_t kValid = 1u << 31;

  // A code longer than the table's bits, `v` holding the next 16: its length times 65,536
  // plus its symbol, or -1 for none.
  int DecodeLong(std::uint32_t v) const;

  int fast_bits_;
  std::array<std::uint32_t, std::size_t{1} << kLiteralFastBits> fast_{};
  std::array<int, kMaxCodeLength + 1> count_{};
  std::array<int, kMaxCodeLength + 1> first_{};
  std::array<int, kMaxCodeLength + 1> index_{};
  std::array<std::uint16_t, kLiteralCodes> sorted_{};
};

int Tree::DecodeLong(std::uint32_t v) const {
  for (int len = fast_bits_ + 1; len <= kMaxCodeLength; ++len) {
    int k = static_cast<int>(v >> (kMaxCodeLength - len)) - first_[len];
    if (k >= 0 && k < count_[len]) return len << 16 | sorted_[index_[len] + k];
  }
  return -1;
}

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
    if (c < 0) {
      damaged = true;
      break;
    }
    if (c < 256) {
      if (!window.Put(static_cast<std::uint8_t>(c))) break;
    } else {
      int p = trees->position.Decode(bits);
      if (p < 0) {
        damaged = true;
        break;
      }
      // Position code p > 0 is a distance of 2^(p-1) plus p-1 more bits, less one.
      std::size_t distance = p == 0 ? 1 : (std::size_t{1} << (p - 1)) + bits.Get(p - 1) + 1;
      if (!window.Copy(distance, static_cast<std::size_t>(c - 256 + kMinCopy))) break;
    }
    if (bits.past_end()) {
      damaged = true;
      break;
    }
  }
  DecodeStatus status = window.Finish();
  if (damaged && status == DecodeStatus::kOk) return DecodeStatus::kDamaged;
  return status;
}

}  // namespace vz
