// PAK's distilled method, as this decoder understands it. All bits are read lowest first. The
// member opens with its prefix code as a table of node pairs: a 16-bit count of entries, the
// width of an entry in bits, then the entries. A pair is two entries side by side, the one
// taken on a 0 bit and the one taken on a 1 bit; the root is the last pair; an entry below the
// count is the index of another pair, one at or above it a leaf whose symbol is the entry
// less the count. Symbols below 256 are bytes, 256 ends the data, and each symbol above it
// copies (symbol - 254) bytes from earlier output. The distance of a copy is a fixed prefix
// code of 64 values (3 to 8 bits), shifted left by a number of further bits that grows with
// the output written so far (none in the first 4 bytes, then one more at each doubling up to
// 7 from byte 4036 on), plus those bits, plus one: at most 8192. A copy reaching before the
// first byte takes spaces there.
#include "decode/distill.h"

#include <array>

namespace vz {
namespace {

constexpr std::size_t kWindow = 8192;
constexpr int kMaxEntries = 0x274;
constexpr int kMaxEntryWidth = 24;
constexpr int kEndSymbol = 256;
constexpr std::uint8_t kBeforeStart = ' ';

// The distance code: for each of the 64 values, its length in bits and its bits (the first
// read in the lowest bit).
constexpr std::array<std::uint8_t, 64> kDistanceLengths = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr std::array<std::uint8_t, 64> kDistanceBits = {
    0x00, 0x02, 0x04, 0x0c, 0x01, 0x06, 0x0a, 0x0e, 0x11, 0x16, 0x1a, 0x1e, 0x05, 0x09, 0x0d, 0x15,
    0x19, 0x1d, 0x25, 0x29, 0x2d, 0x35, 0x39, 0x3d, 0x03, 0x07, 0x0b, 0x13, 0x17, 0x1b, 0x23, 0x27,
    0x2b, 0x33, 0x37, 0x3b, 0x43, 0x47, 0x4b, 0x53, 0x57, 0x5b, 0x63, 0x67, 0x6b, 0x73, 0x77, 0x7b,
    0x0f, 0x1f, 0x2f, 0x3f, 0x4f, 0x5f, 0x6f, 0x7f, 0x8f, 0x9f, 0xaf, 0xbf, 0xcf, 0xdf, 0xef, 0xff};

// For each 8 bits ahead (the first read in the lowest bit), the distance value whose code
// they begin with and that code's length; -1 and 8 where none does.
struct DistanceEntry {
  std::int8_t value;
  std::uint8_t length;
};
constexpr std::array<DistanceEntry, 256> DistanceTable() {
  std::array<DistanceEntry, 256> table{};
  table.fill({-1, 8});
  for (int v = 0; v < 64; ++v) {
    int length = kDistanceLengths[v];
    for (unsigned ahead = kDistanceBits[v]; ahead < 256; ahead += 1u << length) {
      table[ahead] = {static_cast<std::int8_t>(v), static_cast<std::uint8_t>(length)};
    }
  }
  return table;
}
constexpr std::array<DistanceEntry, 256> kDistanceTable = DistanceTable();

// Further distance bits once `written` bytes are out.
int FurtherBits(std::uint64_t written) {
  int n = 0;
  while (n < 7 && written >= (std::uint64_t{0x40} << n) - 0x3c) ++n;
  return n;
}

using Bits = LowFirstBits;

class Distiller {
 public:
  explicit Distiller(Bits& bits) : bits_(bits) {}

  // Reads the prefix code; false when its table cannot be one.
  bool ReadCode() {
    count_ = static_cast<int>(bits_.Get(16));
    int width = static_cast<int>(bits_.Get(8));
    if (count_ < 2 || count_ > kMaxEntries || width < 1 || width > kMaxEntryWidth) return false;
    for (int i = 0; i < count_; ++i) entries_[i] = bits_.Get(width);
    if (bits_.past_end()) return false;
    FillFast();
    return true;
  }

  // The next symbol, or -1 when the bits lead nowhere.
  int Symbol() {
    Step step = fast_[bits_.Peek(kFastBits)];
    bits_.Skip(step.bits);
    if (step.kind != Step::kPair) return step.kind == Step::kSymbol ? step.value : -1;
    return Walk(step.value, kFastBits);
  }

  // The distance of a copy starting after `written` bytes; 0 when the bits name none.
  std::size_t Distance(std::uint64_t written) {
    DistanceEntry entry = kDistanceTable[bits_.Peek(8)];
    bits_.Skip(entry.length);
    if (entry.value < 0) return 0;
    int further = FurtherBits(written);
    return (static_cast<std::size_t>(entry.value) << further) + bits_.Get(further) + 1;
  }

 private:
  // Where the first kFastBits bits ahead lead from the root: a symbol, nowhere, or a pair
  // still to walk from; and how many of the bits that took.
  struct Step {
    enum Kind : std::uint8_t { kSymbol, kNowhere, kPair };
    int value;
    std::uint8_t bits;
    Kind kind;
  };
  static constexpr int kFastBits = 10;

  // The walk from `pair`, `depth` bits in; a pair's walk ends after `count_` steps.
  int Walk(int pair, int depth) {
    for (; depth < count_; ++depth) {
      std::uint32_t entry = entries_[pair + static_cast<int>(bits_.Get(1))];
      if (entry >= static_cast<std::uint32_t>(count_)) return static_cast<int>(entry) - count_;
      if (entry + 1 >= static_cast<std::uint32_t>(count_)) return -1;
      pair = static_cast<int>(entry);
    }
    return -1;
  }

  // Fills the steps of every kFastBits-bit value: the walk above, taken for all of them at
  // once, each pair met within kFastBits bits waiting on a stack with the bits that led to
  // it. A pair taken off leaves at most its second child waiting, so the stack holds at most
  // one pair per depth and two at the deepest.
  void FillFast() {
    struct Waiting {
      int pair;
      int depth;
      std::uint32_t code;
    };
    std::array<Waiting, kFastBits + 2> waiting;
    int top = 0;
    waiting[top++] = {count_ - 2, 0, 0};
    while (top > 0) {
      Waiting w = waiting[--top];
      for (std::uint32_t bit = 0; bit < 2; ++bit) {
        std::uint32_t next = w.code | bit << w.depth;
        std::uint32_t entry = entries_[w.pair + static_cast<int>(bit)];
        int used = w.depth + 1;
        Step step{0, static_cast<std::uint8_t>(used), Step::kNowhere};
        if (entry >= static_cast<std::uint32_t>(count_)) {
          step = {static_cast<int>(entry) - count_, step.bits, Step::kSymbol};
        } else if (entry + 1 < static_cast<std::uint32_t>(count_) && used < count_) {
          if (used < kFastBits) {
            waiting[top++] = {static_cast<int>(entry), used, next};
            continue;
          }
          step = {static_cast<int>(entry), step.bits, Step::kPair};
        }
        for (std::uint32_t v = next; v < fast_.size(); v += 1u << used) fast_[v] = step;
      }
    }
  }

  Bits& bits_;
  int count_ = 0;
  std::array<std::uint32_t, kMaxEntries> entries_{};
  std::array<Step, 1u << kFastBits> fast_;
};

}  // namespace

DecodeStatus DecodeDistilled(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, kWindow, size);
  if (window.full()) return window.Finish();
  window.Preset(kWindow, kBeforeStart);
  Bits bits(in);
  Distiller distiller(bits);
  if (!distiller.ReadCode()) return DecodeStatus::kDamaged;
  while (!window.full()) {
    int symbol = distiller.Symbol();
    if (bits.past_end() || symbol < 0 || symbol == kEndSymbol) break;
    if (symbol < kEndSymbol) {
      if (!window.Put(static_cast<std::uint8_t>(symbol))) break;
      continue;
    }
    std::size_t length = static_cast<std::size_t>(symbol) - 254;
    std::size_t distance = distiller.Distance(window.produced());
    if (bits.past_end()) break;
    if (!window.Copy(distance, length)) break;
  }
  return window.Finish();
}

}  // namespace vz
