// The shrink tree: each code is a parent code and a last byte; code 256 announces a control
// code (1: one bit more per code, 2: free every leaf), and a freed code is reused lowest first.
#include "decode/unshrink.h"

#include <array>
#include <memory>
#include <vector>

namespace vz {

namespace {

constexpr std::size_t kCodes = 8192;
constexpr std::uint16_t kControl = 256;  // also the root every byte code hangs from
constexpr int kFirstBits = 9;
constexpr int kMaxBits = 13;
constexpr std::size_t kOutChunk = 64 * 1024;

// Decoded bytes on their way out, cut at the member's size.
class Output {
 public:
  Output(const ByteOutput& out, std::uint64_t size) : out_(out), left_(size) {
    buffer_.reserve(kOutChunk);
  }
  // False when the output refused the bytes.
  bool Put(std::uint8_t b) {
    if (left_ == 0) return true;
    buffer_.push_back(static_cast<char>(b));
    --left_;
    return buffer_.size() < kOutChunk || Flush();
  }
  bool Flush() {
    if (!buffer_.empty() && !out_(std::string_view(buffer_.data(), buffer_.size()))) return false;
    buffer_.clear();
    return true;
  }
  bool full() const { return left_ == 0; }

 private:
  const ByteOutput& out_;
  std::uint64_t left_;
  std::vector<char> buffer_;
};

struct Tree {
  std::array<std::uint16_t, kCodes> parent{};
  std::array<std::uint8_t, kCodes> value{};
  std::array<bool, kCodes> free{};

  Tree() {
    for (std::size_t c = 0; c < kControl; ++c) {
      parent[c] = kControl;
      value[c] = static_cast<std::uint8_t>(c);
    }
    for (std::size_t c = kControl + 1; c < kCodes; ++c) free[c] = true;
  }

  // Frees every code no other code names as its parent. A freed code keeps its parent until
  // it is reused, and still counts as a child here.
  void FreeLeaves() {
    std::array<bool, kCodes> has_child{};
    for (std::size_t c = kControl + 1; c < kCodes; ++c) {
      if (parent[c] > kControl) has_child[parent[c]] = true;
    }
    for (std::size_t c = kControl + 1; c < kCodes; ++c) {
      if (!has_child[c]) free[c] = true;
    }
  }
};

}  // namespace

DecodeStatus Unshrink(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  if (size == 0) return DecodeStatus::kOk;
  Output output(out, size);
  auto tree = std::make_unique<Tree>();
  std::vector<std::uint8_t> stack(kCodes);
  LowFirstBits bits(in);
  int code_bits = kFirstBits;
  std::uint32_t prev = bits.Get(code_bits);
  if (bits.past_end() || prev >= kControl) return DecodeStatus::kDamaged;
  if (!output.Put(static_cast<std::uint8_t>(prev))) return DecodeStatus::kStopped;
  std::size_t last_added = kControl;
  while (!output.full()) {
    std::uint32_t code = bits.Get(code_bits);
    if (bits.past_end()) return DecodeStatus::kDamaged;
    if (code == kControl) {
      std::uint32_t what = bits.Get(code_bits);
      if (what == 1 && code_bits < kMaxBits) {
        ++code_bits;
      } else if (what == 2) {
        tree->FreeLeaves();
        last_added = kControl;
      } else {
        return DecodeStatus::kDamaged;
      }
      continue;
    }
    // A code not yet in the tree is the one about to be added: the previous string and its
    // own first byte.
    bool ahead = tree->free[code];
    std::size_t n = 0;
    for (std::uint32_t c = ahead ? prev : code; c != kControl; c = tree->parent[c]) {
      if (n == kCodes) return DecodeStatus::kDamaged;  // a loop of parents
      stack[n++] = tree->value[c];
    }
    std::uint8_t first = stack[n - 1];
    while (n > 0) {
      if (!output.Put(stack[--n])) return DecodeStatus::kStopped;
    }
    if (ahead && !output.Put(first)) return DecodeStatus::kStopped;
    std::size_t slot = last_added + 1;
    while (slot < kCodes && !tree->free[slot]) ++slot;
    if (slot < kCodes) {
      tree->parent[slot] = static_cast<std::uint16_t>(prev);
      tree->value[slot] = first;
      tree->free[slot] = false;
      last_added = slot;
    }
    prev = code;
  }
  return output.Flush() ? DecodeStatus::kOk : DecodeStatus::kStopped;
}

}  // namespace vz
