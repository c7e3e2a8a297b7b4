// Exploding: three (or two) prefix codes read from their run-length descriptions, then a loop
// of one flag bit, a literal or a distance and length. The stored codes are canonical codes
// whose bits were inverted, so they are read inverted.
#include "decode/explode.h"

#include <array>

#include "decode/lz_copy.h"

namespace vz {

namespace {

constexpr int kMaxLength = 16;

// A prefix code decoded bit by bit through the counts of codes of each length.
template <std::size_t N>
class PrefixCode {
 public:
  // Reads the code's description: a byte count, then bytes of (repeat - 1, length - 1) in
  // their high and low four bits. False for a description that does not give N lengths or
  // gives more codes than the lengths hold.
  bool Read(ByteInput& in) {
    std::array<std::uint8_t, N> lengths{};
    std::size_t k = 0;
    int bytes = in.Get() + 1;
    for (int i = 0; i < bytes; ++i) {
      std::uint8_t b = in.Get();
      int repeat = (b >> 4) + 1;
      for (int r = 0; r < repeat; ++r) {
        if (k == N) return false;
        lengths[k++] = static_cast<std::uint8_t>((b & 0x0F) + 1);
      }
    }
    if (in.overrun() || k != N) return false;
    counts_.fill(0);
    for (std::uint8_t len : lengths) ++counts_[len];
    int left = 1;
    for (int len = 1; len <= kMaxLength; ++len) {
      left = left * 2 - counts_[len];
      if (left < 0) return false;
    }
    std::array<int, kMaxLength + 2> next{};
    for (int len = 1; len <= kMaxLength; ++len) next[len + 1] = next[len] + counts_[len];
    for (std::size_t s = 0; s < N; ++s)
      symbols_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return true;
  }

  // The next symbol, or -1 where no code of at most 16 bits matches.
  int Decode(LowFirstBits& bits) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= kMaxLength; ++len) {
      code |= static_cast<int>(bits.Get(1) ^ 1);
      int count = counts_[len];
      if (code - first < count) {
        std::size_t at = static_cast<std::size_t>(index + code - first);
        return at < N ? symbols_[at] : -1;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int, kMaxLength + 1> counts_{};
  std::array<std::uint16_t, N> symbols_{};
};

}  // namespace

DecodeStatus Explode(ByteInput& in, std::uint64_t size, ImplodeKind kind, const ByteOutput& out) {
  PrefixCode<256> literals;
  PrefixCode<64> lengths;
  PrefixCode<64> distances;
  if ((kind.literal_tree && !literals.Read(in)) || !lengths.Read(in) || !distances.Read(in)) {
    return DecodeStatus::kDamaged;
  }
  const int low_bits = kind.large_window ? 7 : 6;
  const std::size_t min_match = kind.literal_tree ? 3 : 2;
  OutWindow window(out, std::size_t{1} << (low_bits + 6), size);
  LowFirstBits bits(in);
  while (!window.full()) {
    bool ok;
    if (bits.Get(1) != 0) {
      int c = kind.literal_tree ? literals.Decode(bits) : static_cast<int>(bits.Get(8));
      if (c < 0) return DecodeStatus::kDamaged;
      ok = window.Put(static_cast<std::uint8_t>(c));
    } else {
      std::uint32_t low = bits.Get(low_bits);
      int high = distances.Decode(bits);
      int len = lengths.Decode(bits);
      if (high < 0 || len < 0) return DecodeStatus::kDamaged;
      if (len == 63) len += static_cast<int>(bits.Get(8));
      std::size_t distance = (static_cast<std::size_t>(high) << low_bits | low) + 1;
      ok = CopyFromZeroFilled(window, distance, static_cast<std::size_t>(len) + min_match);
    }
    if (bits.past_end()) return DecodeStatus::kDamaged;
    if (!ok) return window.refused() ? DecodeStatus::kStopped : DecodeStatus::kDamaged;
  }
  return window.Finish();
}

}  // namespace vz
