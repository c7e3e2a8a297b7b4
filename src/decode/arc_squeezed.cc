// The squeezed tree: a 16-bit node count, then that many nodes of two 16-bit children each.
// A child with its top bit clear is the index of another node; one with it set is a leaf
// holding the complement of its value, 0..255 a byte and 256 the end of the data. The codes
// follow, read lowest bit first from each byte, from node 0 down to a leaf. The data may also
// simply end without the end code. The tree is walked by index, one bit a step, so a hostile
// tree (a loop, an index past the table) costs at most one step per bit of input.
#include "decode/arc_squeezed.h"

#include <vector>

#include "decode/arc_run_length.h"

namespace vz {

namespace {

constexpr unsigned kLeaf = 0x8000;
constexpr unsigned kEndValue = 256;

// Decodes into `window` up to the end code, the end of the input or the window's size; true
// in `*end_code` when the end code came.
DecodeStatus Squeezed(ByteInput& in, OutWindow& window, bool* end_code) {
  // The tree's words are little-endian: 16 bits lowest first.
  LowFirstBits bits(in);
  unsigned nodes = bits.Get(16);
  // The count is 16 bits, so the table is at most 256 KB.
  std::vector<std::uint16_t> children(2 * static_cast<std::size_t>(nodes));
  for (std::uint16_t& child : children) child = static_cast<std::uint16_t>(bits.Get(16));
  if (nodes == 0 || bits.past_end()) return DecodeStatus::kDamaged;

  ArcRunLength runs(window);
  // What came out before the damage is handed on, as every ARC decoder does.
  auto damaged = [&window] {
    return window.Flush() ? DecodeStatus::kDamaged : DecodeStatus::kStopped;
  };
  while (!window.full()) {
    // Sixteen bits looked at once and walked down the tree; only those walked are taken.
    unsigned node = 0;
    bool ended = false;
    while ((node & kLeaf) == 0) {
      std::uint32_t ahead = bits.Peek(16);
      int used = 0;
      while ((node & kLeaf) == 0 && node < nodes && used < 16) {
        node = children[2 * node + (ahead >> used & 1)];
        ++used;
      }
      bits.Skip(used);
      if (bits.past_end()) {
        ended = true;
        break;
      }
      if ((node & kLeaf) == 0 && node >= nodes) return damaged();
    }
    if (ended) break;
    unsigned value = node ^ 0xFFFF;
    if (value == kEndValue) {
      *end_code = true;
      break;
    }
    if (value > kEndValue) return damaged();
    if (!runs.Put(static_cast<std::uint8_t>(value))) return DecodeStatus::kStopped;
  }
  return window.Finish();
}

}  // namespace

DecodeStatus DecodeArcSqueezed(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 1, size);
  bool end_code = false;
  return Squeezed(in, window, &end_code);
}

DecodeStatus DecodeSqueezedToEnd(ByteInput& in, std::uint64_t limit, const ByteOutput& out) {
  OutWindow window(out, 1, limit);
  bool end_code = false;
  DecodeStatus status = Squeezed(in, window, &end_code);
  if (status == DecodeStatus::kStopped || window.refused()) return DecodeStatus::kStopped;
  return end_code && !window.damaged() ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

}  // namespace vz
