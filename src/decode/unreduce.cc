// Unreducing: the follower sets, stored last byte first, give each byte of the escaped
// stream; the escape byte 144 then starts a copy whose length and distance share its next
// byte, split by the compression factor.
#include "decode/unreduce.h"

#include <array>
#include <memory>

#include "decode/lz_copy.h"

namespace vz {

namespace {

constexpr std::uint8_t kEscape = 144;

// The bits an index into a follower set of `n` members takes.
int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

struct Followers {
  std::array<std::array<std::uint8_t, 64>, 256> set{};
  std::array<int, 256> count{};
};

}  // namespace

DecodeStatus Unreduce(ByteInput& in, std::uint64_t size, int factor, const ByteOutput& out) {
  if (factor < 1 || factor > 4) return DecodeStatus::kDamaged;
  LowFirstBits bits(in);
  auto followers = std::make_unique<Followers>();
  for (int j = 255; j >= 0; --j) {
    int n = static_cast<int>(bits.Get(6));
    followers->count[j] = n;
    for (int i = 0; i < n; ++i) followers->set[j][i] = static_cast<std::uint8_t>(bits.Get(8));
  }
  if (bits.past_end()) return DecodeStatus::kDamaged;
  const int length_mask = 0xFF >> factor;
  OutWindow window(out, std::size_t{1} << (8 + factor), size);
  std::uint8_t last = 0;
  int state = 0;
  int v = 0;
  int length = 0;
  while (!window.full()) {
    int n = followers->count[last];
    std::uint8_t c;
    if (n == 0 || bits.Get(1) != 0) {
      c = static_cast<std::uint8_t>(bits.Get(8));
    } else {
      int i = static_cast<int>(bits.Get(IndexBits(n)));
      if (i >= n) return DecodeStatus::kDamaged;
      c = followers->set[last][i];
    }
    if (bits.past_end()) return DecodeStatus::kDamaged;
    last = c;
    bool ok = true;
    switch (state) {
      case 0:
        if (c != kEscape) {
          ok = window.Put(c);
        } else {
          state = 1;
        }
        break;
      case 1:
        if (c == 0) {
          ok = window.Put(kEscape);
          state = 0;
        } else {
          v = c;
          length = v & length_mask;
          state = length == length_mask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        std::size_t distance = (static_cast<std::size_t>(v >> (8 - factor)) << 8) + c + 1;
        ok = CopyFromZeroFilled(window, distance, static_cast<std::size_t>(length) + 3);
        state = 0;
      }
    }
    if (!ok) return window.refused() ? DecodeStatus::kStopped : DecodeStatus::kDamaged;
  }
  return window.Finish();
}

}  // namespace vz
