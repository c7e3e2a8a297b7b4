// HYP's compressed method, as this decoder understands it. All bits are read lowest first.
//
// The data is a list of tokens, 8191 at most, from index 255 on. A token is a byte or a
// reference to an earlier index p (256 or more), which stands for token p-1 followed by token
// p (token p-1 twice when token p is the reference to p itself). The member comes in blocks:
// each starts with 13 bits giving the index its tokens end at (255 ends the member), then
// the tokens from index 255 on, which are then written out in order. A block after one that
// filled the list carries some of the old tokens over; with no real member to check that
// against, and nothing to check the bytes that come out, such a member is reported damaged
// rather than guessed at.
//
// Each token comes from one symbol of an adaptive prefix code (a tree kept in order of
// weight; a used leaf gains 1 and trades places with the first node of its old weight):
// - 0: two or more references, each to the index 2 after the last one referred to (a run of
//   earlier tokens), one more after each 1 bit;
// - the next few (7 for version 2): a reference a little before or after the last one;
// - the next ones: a reference to the current index or a little before it, up to a reach
//   that grows with the block's length;
// - three symbols for the items (bytes, and references to tokens that reach does not
//   cover) seen never, once or twice in this block; the item then follows as a number of as
//   few bits as its group's size allows, and moves to the front of the next group;
// - one symbol for each item seen three times or more, added as it reaches that.
// Everything is rebuilt at each block. Every token and table entry is checked as it is made,
// the walk through the list keeps its own bounded stack, and no loop depends on the data to
// end.
#include "decode/hyp_compressed.h"

#include <array>
#include <memory>
#include <vector>

namespace vz {
namespace {

constexpr int kTokens = 8191;
constexpr int kFirstToken = 255;
constexpr int kFirstReference = 256;
constexpr int kTokensBits = 13;
constexpr int kGroups = 3;        // items seen 0, 1 and 2 times
constexpr int kMaxControl = 100;  // symbols before the items' own
constexpr int kListSize = kMaxControl + kTokens;
constexpr int kMaxNodes = 6401;
constexpr int kMaxWeight = 4096;
constexpr int kMaxPending = 2 * kTokens;

// The coding of one block.
class Model {
 public:
  // Starts the codes afresh for a block whose tokens end at `end`; false when that end
  // cannot be.
  bool Reset(int end) {
    if (end < kFirstToken) return false;
    // The reach back of the reference to the current index grows with the block.
    reach_ = ((156 * (end - kFirstToken) / 7936) & ~1) / 2 + 2;
    near_ = 8;
    groups_ = near_ + reach_ + 1;
    items_ = groups_ + kGroups;
    for (int x = 0; x < kTokens; ++x) {
      item_at_[items_ + x] = static_cast<std::int16_t>(x);
      seen_[items_ + x] = 0;
    }
    bound_ = {items_ + kFirstToken, items_, items_, 1};
    leader_.fill(0);
    nodes_ = 1;
    leaf_[0] = true;
    content_[0] = 0;
    weight_[0] = 1;
    parent_[0] = 0;
    leaf_node_[0] = 0;
    for (int s = 1; s < items_; ++s) {
      if (!Split()) return false;
    }
    return true;
  }

  int near() const { return near_; }
  int groups() const { return groups_; }
  int items() const { return items_; }
  int reach() const { return reach_; }

  // Lets items up to the reference to `last` be coded.
  void Admit(int last) { bound_[0] = items_ + last; }

  // The next symbol, or -1 when the tree cannot give one.
  int Symbol(LowFirstBits& bits) {
    int n = 0;
    for (int depth = 0; depth <= nodes_; ++depth) {
      if (leaf_[n]) {
        int symbol = content_[n];
        return Increment(leaf_node_[symbol]) ? symbol : -1;
      }
      n = content_[n] + static_cast<int>(bits.Get(1));
    }
    return -1;
  }

  // The item of group `group`'s number that follows; -1 when there is none.
  int GroupItem(LowFirstBits& bits, int group) {
    int last = bound_[group] - bound_[group + 1];
    if (last < 0) return -1;
    int number = 1;
    int bit = 1;
    for (;;) {
      if (!bits.Get(1)) number ^= bit;
      bit <<= 1;
      number |= bit;
      if (number <= last) continue;
      number ^= bit;
      break;
    }
    int at = bound_[group + 1] + number;
    if (at >= items_ + kTokens) return -1;
    int item = item_at_[at];
    return Seen(at) ? item : -1;
  }

  // The item whose own symbol is `symbol`.
  int OwnItem(int symbol) const { return item_at_[symbol]; }

 private:
  // One more use of the item at `at`: to the front of its group and into the next, or its
  // own symbol once it was used three times.
  bool Seen(int at) {
    int to = bound_[seen_[at] + 1];
    std::swap(item_at_[at], item_at_[to]);
    int seen = seen_[to];
    if (seen == kGroups - 1) return Split() && Increment(nodes_ - 1);
    seen_[to] = static_cast<std::uint8_t>(seen + 1);
    bound_[seen + 1] = to + 1;
    return true;
  }

  // Gives the next symbol a leaf: the last node becomes the parent of what it held and of
  // the new leaf.
  bool Split() {
    int last = nodes_ - 1;
    int moved = nodes_;
    int added = nodes_ + 1;
    if (added >= kMaxNodes || bound_[3] >= kListSize || !leaf_[last]) return false;
    parent_[moved] = parent_[added] = static_cast<std::int16_t>(last);
    leaf_[added] = true;
    content_[added] = static_cast<std::int16_t>(bound_[3]);
    weight_[added] = 1;
    leaf_[moved] = true;
    content_[moved] = content_[last];
    weight_[moved] = weight_[last];
    leaf_node_[content_[moved]] = static_cast<std::int16_t>(moved);
    leaf_[last] = false;
    content_[last] = static_cast<std::int16_t>(moved);
    leaf_node_[bound_[3]] = static_cast<std::int16_t>(added);
    ++bound_[3];
    nodes_ += 2;
    return Increment(last);
  }

  // Adds 1 to the weight of node `n` and its ancestors, each first trading places with the
  // first node of its weight.
  bool Increment(int n) {
    for (int depth = 0; depth <= nodes_; ++depth) {
      int w = weight_[n];
      if (w >= kMaxWeight) return true;
      int first = leader_[w]++;
      if (first >= nodes_) return false;
      if (first != n) Exchange(n, first);
      ++weight_[first];
      if (first == 0) return true;
      n = parent_[first];
    }
    return false;
  }

  void Exchange(int a, int b) {
    std::swap(leaf_[a], leaf_[b]);
    std::swap(content_[a], content_[b]);
    Adopt(a);
    Adopt(b);
  }

  // Points what node `n` holds back at it.
  void Adopt(int n) {
    if (leaf_[n]) {
      leaf_node_[content_[n]] = static_cast<std::int16_t>(n);
    } else {
      parent_[content_[n]] = parent_[content_[n] + 1] = static_cast<std::int16_t>(n);
    }
  }

  int reach_ = 0;
  int near_ = 0;
  int groups_ = 0;
  int items_ = 0;
  int nodes_ = 0;
  std::array<int, kGroups + 1> bound_{};  // 0: the last item admitted; k: the start of
                                          // group k-1; 3: the next symbol to get a leaf
  std::array<std::int16_t, kListSize> item_at_{};
  std::array<std::uint8_t, kListSize> seen_{};
  std::array<std::int16_t, kListSize> leaf_node_{};
  std::array<bool, kMaxNodes + 1> leaf_{};
  std::array<std::int16_t, kMaxNodes + 1> content_{};
  std::array<std::int16_t, kMaxNodes + 1> parent_{};
  std::array<std::uint16_t, kMaxNodes + 1> weight_{};
  std::array<int, kMaxWeight + 1> leader_{};
};

class Unpacker {
 public:
  Unpacker(ByteInput& in, OutWindow& window) : bits_(in), window_(window) {
    pending_.reserve(kMaxPending);
  }

  DecodeStatus Run() {
    bool filled = false;
    while (!window_.full()) {
      int end = static_cast<int>(bits_.Get(kTokensBits));
      if (bits_.past_end() || end == kFirstToken) break;
      // What follows a full list is not taken (see above).
      if (filled || !model_.Reset(end) || !ReadTokens(kFirstToken, end) ||
          !WriteTokens(kFirstToken, end)) {
        return window_.refused() ? DecodeStatus::kStopped : DecodeStatus::kDamaged;
      }
      filled = end == kTokens;
    }
    return window_.Finish();
  }

 private:
  static bool IsReference(int token) { return token >= kFirstReference; }

  bool Put(int at, int token) {
    if (at >= kTokens || token >= kTokens) return false;
    token_[at] = static_cast<std::int16_t>(token);
    return true;
  }

  bool ReadTokens(int first, int end) {
    int last = kFirstReference;
    for (int at = first; at < end; ++at) {
      if (at > model_.reach() + kFirstToken) model_.Admit(at - model_.reach());
      int symbol = model_.Symbol(bits_);
      if (symbol < 0 || bits_.past_end()) return false;
      int token;
      if (symbol == 0) {
        last += 2;
        if (!Put(at, last)) return false;
        do {
          last += 2;
          if (!Put(++at, last)) return false;
        } while (bits_.Get(1));
        continue;
      }
      if (symbol < model_.near()) {
        token = last + symbol - 3;
      } else if (symbol < model_.groups()) {
        token = at - (symbol - model_.near());
      } else if (symbol < model_.items()) {
        token = model_.GroupItem(bits_, symbol - model_.groups());
      } else {
        token = model_.OwnItem(symbol);
      }
      if (token < 0 || (symbol < model_.groups() && !IsReference(token))) return false;
      if (!Put(at, token)) return false;
      if (IsReference(token)) last = token;
    }
    return !bits_.past_end();
  }

  // Writes out tokens `first` up to `end`.
  bool WriteTokens(int first, int end) {
    for (int at = first; at < end && !window_.full(); ++at) {
      int token = token_[at];
      for (;;) {
        if (!IsReference(token)) {
          if (!window_.Put(static_cast<std::uint8_t>(token))) return false;
          if (pending_.empty() || window_.full()) break;
          token = pending_.back();
          pending_.pop_back();
          continue;
        }
        if (pending_.size() == kMaxPending) return false;
        int second = token_[token] == token ? token_[token - 1] : token_[token];
        pending_.push_back(second);
        token = token_[token - 1];
      }
      pending_.clear();
    }
    return true;
  }

  LowFirstBits bits_;
  OutWindow& window_;
  Model model_;
  std::array<std::int16_t, kTokens> token_{};
  std::vector<int> pending_;
};

}  // namespace

bool HypVersionDecodable(std::uint8_t version) { return version >> 4 == 2; }

DecodeStatus DecodeHypCompressed(ByteInput& in, std::uint8_t version, std::uint64_t size,
                                 const ByteOutput& out) {
  OutWindow window(out, 1, size);
  if (!HypVersionDecodable(version)) return DecodeStatus::kDamaged;
  auto unpacker = std::make_unique<Unpacker>(in, window);
  return unpacker->Run();
}

}  // namespace vz
