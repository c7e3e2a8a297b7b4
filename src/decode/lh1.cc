// The -lh1- decoder: a frequency-ordered Huffman tree, updated after each symbol exactly as
// the encoder updated its own, halved when the root's count reaches 0x8000.
#include "decode/lh1.h"

#include <array>
#include <memory>

namespace vz {
namespace {

constexpr int kWindow = 4096;
constexpr int kMinCopy = 3;
constexpr int kSymbols = 256 + 60 - kMinCopy + 1;  // literals, then copy lengths 3 to 60
constexpr int kNodes = 2 * kSymbols - 1;
constexpr int kRoot = kNodes - 1;
constexpr std::uint32_t kMaxCount = 0x8000;

// The tree as an array ordered by count: node n's children are son[n] and son[n] + 1, or
// son[n] >= kNodes for a leaf of symbol son[n] - kNodes.
class AdaptiveTree {
 public:
  AdaptiveTree() {
    for (int s = 0; s < kSymbols; ++s) {
      count_[s] = 1;
      son_[s] = s + kNodes;
      parent_[s + kNodes] = s;
    }
    for (int i = 0, n = kSymbols; n <= kRoot; i += 2, ++n) {
      count_[n] = count_[i] + count_[i + 1];
      son_[n] = i;
      parent_[i] = parent_[i + 1] = n;
    }
    count_[kNodes] = 0xFFFFFFFF;  // stops the search for a place to move a node to
    parent_[kRoot] = 0;
  }

  // The next symbol, or -1 when the input ended.
  int Decode(HighFirstBits& bits) {
    int node = son_[kRoot];
    while (node < kNodes) {
      // Up to 16 steps down on one look at the bits, taking only those the steps used.
      std::uint32_t ahead = bits.Peek(16);
      int used = 0;
      while (node < kNodes && used < 16) {
        node = son_[node + static_cast<int>((ahead >> (15 - used)) & 1)];
        ++used;
      }
      bits.Skip(used);
    }
    if (bits.past_end()) return -1;
    int symbol = node - kNodes;
    Count(symbol);
    return symbol;
  }

 private:
  // One more of `symbol`: each node on its way to the root counts one more, and a node that
  // now outweighs those after it changes places with the last of them it outweighs.
  void Count(int symbol) {
    if (count_[kRoot] == kMaxCount) Halve();
    int n = parent_[symbol + kNodes];
    do {
      std::uint32_t k = ++count_[n];
      int to = n + 1;
      if (k > count_[to]) {
        while (k > count_[to + 1]) ++to;
        count_[n] = count_[to];
        count_[to] = k;
        int a = son_[n];
        int b = son_[to];
        Adopt(to, a);
        Adopt(n, b);
        n = to;
      }
      n = parent_[n];
    } while (n != 0);
  }

  // Makes `child` (a node and its sibling, or a leaf) hang under `node`.
  void Adopt(int node, int child) {
    son_[node] = child;
    parent_[child] = node;
    if (child < kNodes) parent_[child + 1] = node;
  }

  // Halves every leaf's count (rounding up) and builds the tree again from the leaves.
  void Halve() {
    int leaves = 0;
    for (int n = 0; n < kNodes; ++n) {
      if (son_[n] >= kNodes) {
        count_[leaves] = (count_[n] + 1) / 2;
        son_[leaves] = son_[n];
        ++leaves;
      }
    }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      std::uint32_t c = count_[i] + count_[i + 1];
      int at = n;
      while (at > 0 && c < count_[at - 1]) {
        count_[at] = count_[at - 1];
        son_[at] = son_[at - 1];
        --at;
      }
      count_[at] = c;
      son_[at] = i;
    }
    for (int n = 0; n < kNodes; ++n) {
      int child = son_[n];
      parent_[child] = n;
      if (child < kNodes) parent_[child + 1] = n;
    }
  }

  std::array<std::uint32_t, kNodes + 1> count_{};
  std::array<int, kNodes> son_{};
  std::array<int, kNodes + kSymbols> parent_{};
};

// The fixed code of a position's upper six bits: 1 code of 3 bits, 3 of 4, 8 of 5, 12 of 6,
// 24 of 7 and 16 of 8, assigned in order. Looked up on the next 8 bits.
struct PositionCode {
  PositionCode() {
    const int per_length[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    int upper = 0;
    int code = 0;
    for (int len = 3; len <= 8; ++len) {
      for (int k = 0; k < per_length[len]; ++k, ++upper, ++code) {
        int span = 1 << (8 - len);
        for (int i = 0; i < span; ++i) lookup[code * span + i] = static_cast<std::uint8_t>(upper);
        length[upper] = static_cast<std::uint8_t>(len);
      }
      code <<= 1;
    }
  }
  std::array<std::uint8_t, 256> lookup{};
  std::array<std::uint8_t, 64> length{};
};

}  // namespace

DecodeStatus DecodeLh1(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  const PositionCode kPosition;
  OutWindow window(out, kWindow, size);
  window.Preset(kWindow, ' ');
  HighFirstBits bits(in);
  auto tree = std::make_unique<AdaptiveTree>();
  while (!window.full()) {
    int symbol = tree->Decode(bits);
    if (symbol < 0) break;
    if (symbol < 256) {
      if (!window.Put(static_cast<std::uint8_t>(symbol))) break;
      continue;
    }
    int upper = kPosition.lookup[bits.Peek(8)];
    bits.Skip(kPosition.length[upper]);
    std::size_t position = (static_cast<std::size_t>(upper) << 6) | bits.Get(6);
    if (bits.past_end()) break;
    if (!window.Copy(position + 1, static_cast<std::size_t>(symbol - 256 + kMinCopy))) break;
  }
  return window.Finish();
}

}  // namespace vz
