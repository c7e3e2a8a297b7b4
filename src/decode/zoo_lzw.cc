// ZOO's LZW: a table of (prefix code, last byte) pairs; a code's bytes are found by walking
// its prefixes back into a scratch buffer, then written forward through the output window.
#include "decode/zoo_lzw.h"

#include <array>
#include <memory>

namespace vz {

namespace {

constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 13;
constexpr std::uint32_t kMaxCodes = 1u << kMaxBits;
constexpr std::uint32_t kNone = kMaxCodes;  // no previous code (start, or just cleared)

struct Table {
  std::array<std::uint16_t, kMaxCodes> prefix;
  std::array<std::uint16_t, kMaxCodes> length;  // bytes the code stands for
  std::array<std::uint8_t, kMaxCodes> last;
  std::array<std::uint8_t, kMaxCodes> scratch;  // one code's bytes, longest is kMaxCodes
};

}  // namespace

DecodeStatus DecodeZooLzw(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 0, size);
  LowFirstBits bits(in);
  auto table = std::make_unique<Table>();
  for (std::uint32_t c = 0; c < 256; ++c) {
    table->prefix[c] = 0;
    table->length[c] = 1;
    table->last[c] = static_cast<std::uint8_t>(c);
  }
  int width = kMinBits;
  std::uint32_t next = kFirstFree;
  std::uint32_t previous = kNone;
  while (!window.full()) {
    std::uint32_t code = bits.Get(width);
    if (bits.past_end() || code == kEnd) break;
    if (code == kClear) {
      width = kMinBits;
      next = kFirstFree;
      previous = kNone;
      continue;
    }
    if (previous == kNone) {
      if (code > 0xFF) break;
      if (!window.Put(static_cast<std::uint8_t>(code))) break;
      previous = code;
      continue;
    }
    // A code one past the table is the previous code's bytes and their own first byte.
    bool pending = code == next;
    if (code > next || (pending && next == kMaxCodes)) break;
    std::uint32_t walk = pending ? previous : code;
    std::size_t n = table->length[walk];
    for (std::size_t i = n; i-- > 0;) {
      table->scratch[i] = table->last[walk];
      walk = table->prefix[walk];
    }
    std::uint8_t first = table->scratch[0];
    if (pending) table->scratch[n++] = first;
    for (std::size_t i = 0; i < n; ++i) {
      if (!window.Put(table->scratch[i])) break;
    }
    if (window.refused()) break;
    if (next < kMaxCodes) {
      table->prefix[next] = static_cast<std::uint16_t>(previous);
      table->length[next] = static_cast<std::uint16_t>(table->length[previous] + 1);
      table->last[next] = first;
      ++next;
      if (next == (1u << width) && width < kMaxBits) ++width;
    }
    previous = code;
  }
  // Every way out before the last byte leaves the member short: Finish says damaged.
  return window.Finish();
}

}  // namespace vz
