// The canonical Huffman code LZH's static methods read their trees into (-lh3- to -lh7-,
// and ARJ's and ZOO's kin): codes highest bit first, up to 16 bits long; and what every LZH
// method does with a symbol once it is decoded.
#ifndef VZ_DECODE_LZH_TREE_H_
#define VZ_DECODE_LZH_TREE_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// A canonical Huffman code: codes of each length in symbol order, shorter lengths first. A
// table on the first `fast_bits` bits finds the short codes; longer ones are found by length.
class LzhTree {
 public:
  static constexpr int kMaxSymbols = 510;  // the most any of those trees has
  static constexpr int kMaxFastBits = 12;  // the widest first look any of them takes

  // `fast_bits` at most kMaxFastBits.
  explicit LzhTree(int fast_bits) : fast_bits_(fast_bits) {}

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
  int Decode(HighFirstBits& bits) const {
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
  static constexpr int kMaxCodeLength = 16;

  // A code longer than the table's bits, `v` holding the next 16: its length times 65,536
  // plus its symbol, or -1 for none.
  int DecodeLong(std::uint32_t v) const {
    for (int len = fast_bits_ + 1; len <= kMaxCodeLength; ++len) {
      int k = static_cast<int>(v >> (kMaxCodeLength - len)) - first_[len];
      if (k >= 0 && k < count_[len]) return len << 16 | sorted_[index_[len] + k];
    }
    return -1;
  }

  int fast_bits_;
  std::array<std::uint32_t, std::size_t{1} << kMaxFastBits> fast_{};
  std::array<int, kMaxCodeLength + 1> count_{};
  std::array<int, kMaxCodeLength + 1> first_{};
  std::array<int, kMaxCodeLength + 1> index_{};
  std::array<std::uint16_t, kMaxSymbols> sorted_{};
};

// What one decoded symbol of an LZH stream did: the stream goes on, the window took its last
// byte (or refused one), or the stream is damaged.
enum class LzhStep { kNext, kFull, kDamaged };

// A symbol below 256 is that byte; one above is a copy of symbol - 253 bytes from the
// distance `distance()` decodes (0: a damaged position code). A negative symbol is damage,
// and so is a bit taken past the end.
template <typename Bits, typename Distance>
inline LzhStep PutLzhSymbol(OutWindow& window, const Bits& bits, int c, const Distance& distance) {
  constexpr int kMinCopy = 3;
  if (c < 0) return LzhStep::kDamaged;
  if (c < 256) {
    if (!window.Put(static_cast<std::uint8_t>(c))) return LzhStep::kFull;
  } else {
    std::size_t d = distance();
    if (d == 0) return LzhStep::kDamaged;
    if (!window.Copy(d, static_cast<std::size_t>(c - 256 + kMinCopy))) return LzhStep::kFull;
  }
  return bits.past_end() ? LzhStep::kDamaged : LzhStep::kNext;
}

// The stream's end: damage met before the window was whole leaves no member whole.
inline DecodeStatus FinishLzh(OutWindow& window, bool damaged) {
  DecodeStatus status = window.Finish();
  return damaged && status == DecodeStatus::kOk ? DecodeStatus::kDamaged : status;
}

}  // namespace vz

#endif  // VZ_DECODE_LZH_TREE_H_
