// The deflate64 decoder: stored, fixed and dynamic blocks as deflate has them, each code
// table built from its lengths and checked before use, found through a table on the first
// bits (codes come highest bit first, packed into bytes lowest bit first).
#include "decode/deflate64.h"

#include <algorithm>
#include <array>
#include <memory>

namespace vz {
namespace {

constexpr std::size_t kWindow = std::size_t{1} << 16;
constexpr int kMaxCodeLength = 15;
constexpr int kLiteralCodes = 288;  // 256 literals, the end of the block, 29 lengths, 2 unused
constexpr int kDistanceCodes = 32;
constexpr int kEndOfBlock = 256;
constexpr int kFastBits = 10;

using Bits = LowFirstBits;

// Lengths 3 to 258 as deflate has them, the last code 3 plus 16 extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distances of deflate, then 32,769 and 49,153 with 14 extra bits.
constexpr std::array<std::uint16_t, kDistanceCodes> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code. Codes up to kFastBits long are found by one look at the next
// bits; longer ones bit by bit through the first code of each length.
class Code {
 public:
  // False when the lengths ask for more codes than exist. A code left incomplete is taken:
  // its missing codes are damage when met.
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
    fast_.fill(0);
    int code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      first_[len] = code;
      for (int k = 0; len <= kFastBits && k < count_[len]; ++k) {
        // The code's bits as they arrive: its highest bit in the lowest place.
        std::uint32_t reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((code + k) >> b & 1u) << (len - 1 - b);
        std::uint32_t entry = static_cast<std::uint32_t>(len) << 16 | sorted_[index_[len] + k];
        for (std::uint32_t i = reversed; i < fast_.size(); i += 1u << len) fast_[i] = entry;
      }
      code = (code + count_[len]) << 1;
    }
    return true;
  }

  // The next symbol, or -1 for a code this one does not have.
  int Decode(Bits& bits) const {
    std::uint32_t v = bits.Peek(kMaxCodeLength);
    if (std::uint32_t entry = fast_[v & (fast_.size() - 1)]; entry != 0) {
      bits.Skip(static_cast<int>(entry >> 16));
      return static_cast<int>(entry & 0xFFFF);
    }
    int code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      code = code << 1 | static_cast<int>(v >> (len - 1) & 1);
      int k = code - first_[len];
      if (len > kFastBits && k >= 0 && k < count_[len]) {
        bits.Skip(len);
        return sorted_[index_[len] + k];
      }
    }
    return -1;
  }

 private:
  std::array<std::uint32_t, std::size_t{1} << kFastBits> fast_{};
  std::array<int, kMaxCodeLength + 1> count_{};
  std::array<int, kMaxCodeLength + 1> first_{};
  std::array<int, kMaxCodeLength + 1> index_{};
  std::array<std::uint16_t, kLiteralCodes> sorted_{};
};

struct Codes {
  Code literal;
  Code distance;
};

bool FixedCodes(Codes& codes) {
  std::array<std::uint8_t, kLiteralCodes> literal{};
  std::fill(literal.begin(), literal.begin() + 144, 8);
  std::fill(literal.begin() + 144, literal.begin() + 256, 9);
  std::fill(literal.begin() + 256, literal.begin() + 280, 7);
  std::fill(literal.begin() + 280, literal.end(), 8);
  std::array<std::uint8_t, kDistanceCodes> distance;
  distance.fill(5);
  return codes.literal.Build(literal.data(), kLiteralCodes) &&
         codes.distance.Build(distance.data(), kDistanceCodes);
}

// A dynamic block's code lengths, themselves coded with a code of 19 lengths.
bool DynamicCodes(Bits& bits, Codes& codes) {
  int literals = static_cast<int>(bits.Get(5)) + 257;
  int distances = static_cast<int>(bits.Get(5)) + 1;
  int length_codes = static_cast<int>(bits.Get(4)) + 4;
  std::array<std::uint8_t, 19> length_lengths{};
  for (int i = 0; i < length_codes; ++i) {
    length_lengths[kLengthOrder[i]] = static_cast<std::uint8_t>(bits.Get(3));
  }
  Code length_code;
  if (bits.past_end() || !length_code.Build(length_lengths.data(), 19)) return false;
  std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
  int n = 0;
  while (n < literals + distances) {
    int symbol = length_code.Decode(bits);
    if (symbol < 0 || bits.past_end()) return false;
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    int times;
    if (symbol == 16) {
      if (n == 0) return false;
      repeated = lengths[n - 1];
      times = 3 + static_cast<int>(bits.Get(2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(bits.Get(3));
    } else {
      times = 11 + static_cast<int>(bits.Get(7));
    }
    if (times > literals + distances - n) return false;
    std::fill_n(lengths.begin() + n, times, repeated);
    n += times;
  }
  return codes.literal.Build(lengths.data(), literals) &&
         codes.distance.Build(lengths.data() + literals, distances);
}

// One coded block's symbols, up to its end; false where it is damaged or the output refused.
bool CodedBlock(Bits& bits, const Codes& codes, std::uint64_t size, OutWindow& window) {
  for (;;) {
    int symbol = codes.literal.Decode(bits);
    if (symbol < 0 || bits.past_end()) return false;
    if (symbol < 256) {
      if (window.full() || !window.Put(static_cast<std::uint8_t>(symbol))) return false;
      continue;
    }
    if (symbol == kEndOfBlock) return true;
    std::size_t code = static_cast<std::size_t>(symbol - 257);
    if (code >= kLengthBase.size()) return false;
    std::size_t length = kLengthBase[code] + bits.Get(kLengthExtra[code]);
    int d = codes.distance.Decode(bits);
    if (d < 0) return false;
    std::size_t distance = kDistanceBase[d] + bits.Get(kDistanceExtra[d]);
    if (bits.past_end() || length > size - window.produced() || !window.Copy(distance, length)) {
      return false;
    }
  }
}

}  // namespace

DecodeStatus InflateDeflate64(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kWindow, size);
  Bits bits(in);
  auto codes = std::make_unique<Codes>();
  bool last = false;
  while (!last) {
    last = bits.Get(1) != 0;
    int type = static_cast<int>(bits.Get(2));
    bool ok = false;
    if (type == 0) {
      bits.SkipToByte();
      std::uint32_t length = bits.Get(16);
      std::uint32_t check = bits.Get(16);
      ok = !bits.past_end() && (length ^ check) == 0xFFFF && length <= size - window.produced();
      for (std::uint32_t i = 0; ok && i < length; ++i) {
        ok = window.Put(static_cast<std::uint8_t>(bits.Get(8)));
      }
      ok = ok && !bits.past_end();
    } else if (type == 1) {
      ok = FixedCodes(*codes) && CodedBlock(bits, *codes, size, window);
    } else if (type == 2) {
      ok = DynamicCodes(bits, *codes) && CodedBlock(bits, *codes, size, window);
    }
    if (!ok) return window.refused() ? DecodeStatus::kStopped : DecodeStatus::kDamaged;
  }
  return window.Finish();
}

}  // namespace vz
