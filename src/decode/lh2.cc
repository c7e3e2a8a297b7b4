// The -lh2- decoder. Both trees live in one array of nodes ordered by count, highest first:
// the literal tree from node 0, the position tree after it. Nodes of equal count form a block
// whose leader is its first node; one more of a symbol swaps each node on its way up with the
// leader of its block before counting it, exactly as the encoder did. The literal tree is
// rebuilt from its halved leaf counts when its root reaches 0x8000, the position tree when it
// has coded 0x8000 positions.
#include "decode/lh2.h"

#include <array>
#include <memory>

#include "decode/lzh_tree.h"

namespace vz {
namespace {

constexpr std::size_t kWindow = std::size_t{1} << 13;
constexpr int kLiteralCodes = 286;  // 256 literals, then lengths 3 to 31, the last extended
constexpr int kExtended = kLiteralCodes - 1;  // takes 8 more bits that add to it
constexpr int kPositionCodes = 128;
constexpr int kLeafBase = 314;  // a position leaf's symbol is kLeafBase + its code
constexpr int kRootC = 0;
constexpr int kRootP = 2 * kLeafBase;
constexpr int kNodes = kRootP + 2 * kPositionCodes;
constexpr std::uint32_t kHalveAt = 0x8000;
constexpr std::uint32_t kRootPCount = 0xFFFF;  // above every count: the root never moves
constexpr std::uint64_t kLeafEvery = 64;

class Trees {
 public:
  Trees() {
    for (int i = 0; i < kNodes; ++i) stock_[i] = i;
    // The literal leaves at the end, each counted once, in one block; the nodes above them
    // built pairwise from the end.
    int j = 2 * kLiteralCodes - 2;
    for (int i = 0; i < kLiteralCodes; ++i, --j) {
      freq_[j] = 1;
      child_[j] = ~i;
      leaf_[i] = j;
      block_[j] = 1;
    }
    avail_ = 2;
    edge_[1] = kLiteralCodes - 1;
    for (int i = 2 * kLiteralCodes - 2; j >= 0; i -= 2, --j) {
      std::uint32_t f = freq_[j] = freq_[i] + freq_[i - 1];
      child_[j] = i;
      parent_[i] = parent_[i - 1] = j;
      if (f == freq_[j + 1]) {
        edge_[block_[j] = block_[j + 1]] = j;
      } else {
        edge_[block_[j] = stock_[avail_++]] = j;
      }
    }
    // The position tree: its root the one leaf, of position code 0.
    freq_[kRootP] = 1;
    child_[kRootP] = ~kLeafBase;
    leaf_[kLeafBase] = kRootP;
    edge_[block_[kRootP] = stock_[avail_++]] = kRootP;
    last_p_ = kRootP;
  }

  // The next literal-or-length symbol (its 8 extra bits not yet read), or -1 past the end.
  int DecodeLiteral(HighFirstBits& bits) {
    int c = Walk(bits, child_[kRootC]);
    if (c < 0) return -1;
    CountLiteral(c);
    return c;
  }

  // The next position code, `produced` bytes having come out before it; -1 past the end.
  int DecodePosition(HighFirstBits& bits, std::uint64_t produced) {
    while (produced > next_leaf_at_) {
      AddPositionLeaf(static_cast<int>(next_leaf_at_ / kLeafEvery));
      next_leaf_at_ += kLeafEvery;
      if (next_leaf_at_ >= kWindow) next_leaf_at_ = UINT64_MAX;
    }
    int c = child_[kRootP];
    int symbol = c > 0 ? Walk(bits, c) : ~c;  // a lone leaf at the root takes no bits
    if (symbol < 0) return -1;
    int p = symbol - kLeafBase;
    CountPosition(p);
    return p;
  }

 private:
  // From the pair of children `c`, down one bit at a time (1: the first of the pair) to a
  // leaf: its symbol, or -1 when the input ended.
  int Walk(HighFirstBits& bits, int c) {
    for (int steps = 0; steps < kNodes; steps += 16) {
      std::uint32_t ahead = bits.Peek(16);
      int used = 0;
      while (used < 16) {
        int node = c - static_cast<int>(ahead >> (15 - used) & 1);
        ++used;
        c = child_[node];
        if (c <= 0) {
          bits.Skip(used);
          return bits.past_end() ? -1 : ~c;
        }
      }
      bits.Skip(used);
    }
    return -1;
  }

  void CountLiteral(int c) {
    if (freq_[kRootC] == kHalveAt) Rebuild(kRootC, 2 * kLiteralCodes - 1);
    ++freq_[kRootC];
    int q = leaf_[c];
    do {
      q = Increment(q);
    } while (q != kRootC);
  }

  void CountPosition(int p) {
    if (positions_coded_ == kHalveAt) {
      Rebuild(kRootP, last_p_ + 1);
      positions_coded_ = freq_[kRootP];
      freq_[kRootP] = kRootPCount;
    }
    // A lone leaf at the root counts its uses too, for the leaf that takes its place.
    if (leaf_[p + kLeafBase] == kRootP) ++freq_[kRootP];
    for (int q = leaf_[p + kLeafBase]; q != kRootP;) q = Increment(q);
    ++positions_coded_;
  }

  // The last node of the position tree, a leaf, becomes a pair: its old leaf, and a new
  // one for code `p` counted zero times, then once.
  void AddPositionLeaf(int p) {
    int r = last_p_ + 1;
    int q = r + 1;
    leaf_[~(child_[r] = child_[last_p_])] = r;
    child_[q] = ~(p + kLeafBase);
    child_[last_p_] = q;
    freq_[r] = freq_[last_p_];
    freq_[q] = 0;
    block_[r] = block_[last_p_];
    if (last_p_ == kRootP) {
      freq_[kRootP] = kRootPCount;
      ++edge_[block_[kRootP]];
    }
    parent_[r] = parent_[q] = last_p_;
    edge_[block_[q] = stock_[avail_++]] = q;
    leaf_[p + kLeafBase] = q;
    last_p_ = q;
    CountPosition(p);
  }

  // One more of node `p`: it first trades places with its block's leader; returns its
  // parent.
  int Increment(int p) {
    int b = block_[p];
    int q = edge_[b];
    if (q != p) {
      int r = child_[p];
      int s = child_[q];
      child_[p] = s;
      child_[q] = r;
      Adopt(q, r);
      Adopt(p, s);
      p = q;
    } else if (b != block_[p + 1]) {
      // Alone in its block: it joins the block before it, or keeps its own.
      if (++freq_[p] == freq_[p - 1]) {
        stock_[--avail_] = b;
        block_[p] = block_[p - 1];
      }
      return parent_[p];
    }
    ++edge_[b];
    if (++freq_[p] == freq_[p - 1]) {
      block_[p] = block_[p - 1];
    } else {
      edge_[block_[p] = stock_[avail_++]] = p;
    }
    return parent_[p];
  }

  // Makes `child` (a pair's first node, or a leaf) hang under `node`.
  void Adopt(int node, int child) {
    if (child >= 0) {
      parent_[child] = parent_[child - 1] = node;
    } else {
      leaf_[~child] = node;
    }
  }

  // The tree of nodes [start, end) from its leaves, each count halved (rounding up): the
  // leaves gathered at its start in order, then placed again from the end, each pair's
  // node put before the leaves whose counts it reaches.
  void Rebuild(int start, int end) {
    int j = start;
    for (int i = start; i < end; ++i) {
      if (child_[i] < 0) {
        freq_[j] = (freq_[i] + 1) / 2;
        child_[j] = child_[i];
        ++j;
      }
      if (edge_[block_[i]] == i) stock_[--avail_] = block_[i];
    }
    --j;
    int i = end - 1;
    int l = end - 2;
    while (i >= start) {
      while (i >= l) {
        freq_[i] = freq_[j];
        child_[i] = child_[j];
        --i;
        --j;
      }
      std::uint32_t f = freq_[l] + freq_[l + 1];
      int k = start;
      while (f < freq_[k]) ++k;
      while (j >= k) {
        freq_[i] = freq_[j];
        child_[i] = child_[j];
        --i;
        --j;
      }
      freq_[i] = f;
      child_[i] = l + 1;
      --i;
      l -= 2;
    }
    std::uint32_t f = 0;
    int b = 0;
    for (int n = end - 1; n >= start; --n) {
      Adopt(n, child_[n]);
      if (freq_[n] == f) {
        edge_[block_[n] = b] = n;
      } else {
        edge_[b = block_[n] = stock_[avail_++]] = n;
        f = freq_[n];
      }
    }
  }

  std::array<std::uint32_t, kNodes + 1> freq_{};
  std::array<int, kNodes + 1> child_{};
  std::array<int, kNodes + 1> parent_{};
  std::array<int, kNodes + 1> block_{};                 // 0 for a node in no block
  std::array<int, kNodes + 1> edge_{};                  // of each block, its first node
  std::array<int, kNodes + 1> stock_{};                 // the blocks free from avail_ on
  std::array<int, kLeafBase + kPositionCodes> leaf_{};  // of each symbol, its node
  int avail_ = 0;
  int last_p_ = kRootP;
  std::uint32_t positions_coded_ = 0;
  std::uint64_t next_leaf_at_ = kLeafEvery;
};

}  // namespace

DecodeStatus DecodeLh2(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kWindow, size);
  window.Preset(kWindow, ' ');
  HighFirstBits bits(in);
  auto trees = std::make_unique<Trees>();
  bool damaged = false;
  while (!window.full()) {
    int c = trees->DecodeLiteral(bits);
    if (c == kExtended) c += static_cast<int>(bits.Get(8));
    LzhStep step = PutLzhSymbol(window, bits, c, [&]() -> std::size_t {
      int p = trees->DecodePosition(bits, window.produced());
      if (p < 0) return 0;
      return (static_cast<std::size_t>(p) << 6 | bits.Get(6)) + 1;
    });
    if (step == LzhStep::kDamaged) damaged = true;
    if (step != LzhStep::kNext) break;
  }
  return FinishLzh(window, damaged);
}

}  // namespace vz
