// Both schemes keep each string as (prefix code, last byte) and write a string by walking its
// prefixes onto a stack. Every code is checked against what the table holds before it is used,
// and the walk is bounded by the table's size, so a hostile stream ends as damaged: it never
// reads a slot that was not filled, nor loops.
#include "decode/arc_lzw.h"

#include <array>
#include <bit>
#include <vector>

#include "decode/arc_run_length.h"

namespace vz {

namespace {

constexpr std::uint16_t kNoPrefix = 0xFFFF;
constexpr unsigned kClear = 256;

// The strings of either scheme.
struct StringTable {
  explicit StringTable(std::size_t slots)
      : prefix(slots, kNoPrefix), last(slots, 0), stack(slots) {}
  std::vector<std::uint16_t> prefix;
  std::vector<std::uint8_t> last;
  std::vector<std::uint8_t> stack;
};

// Where decoded strings go: straight to the window, or through the run-length stage.
struct DirectSink {
  explicit DirectSink(OutWindow& w) : window(w) {}
  bool Put(std::uint8_t b) { return window.Put(b); }
  OutWindow& window;
};

struct RunLengthSink {
  explicit RunLengthSink(OutWindow& w) : runs(w) {}
  bool Put(std::uint8_t b) { return runs.Put(b); }
  ArcRunLength runs;
};

enum class Emitted { kOk, kDamaged, kRefused };

// Writes the string of `code` and sets `first` to its first byte.
template <class Sink>
Emitted Emit(StringTable& t, unsigned code, Sink& sink, std::uint8_t* first) {
  // The tables through plain pointers, held apart from the bytes stored on the stack.
  const std::uint16_t* prefix = t.prefix.data();
  const std::uint8_t* last = t.last.data();
  std::uint8_t* stack = t.stack.data();
  const std::size_t slots = t.stack.size();
  std::size_t depth = 0;
  while (prefix[code] != kNoPrefix) {
    if (depth == slots) return Emitted::kDamaged;
    stack[depth++] = last[code];
    code = prefix[code];
  }
  *first = last[code];
  if (!sink.Put(*first)) return Emitted::kRefused;
  while (depth > 0) {
    if (!sink.Put(stack[--depth])) return Emitted::kRefused;
  }
  return Emitted::kOk;
}

DecodeStatus Ended(OutWindow& window, Emitted how) {
  if (how == Emitted::kRefused) return DecodeStatus::kStopped;
  window.Flush();
  return window.refused() ? DecodeStatus::kStopped : DecodeStatus::kDamaged;
}

// Codes lowest bit first, counted in groups of eight for the padding that follows a change
// of code size.
class GroupedCodes {
 public:
  explicit GroupedCodes(ByteInput& in) : bits_(in) {}
  // False when the input ends before the code does.
  bool Read(int width, unsigned* code) {
    *code = bits_.Get(width);
    if (bits_.past_end()) return false;
    group_ = (group_ + 1) % 8;
    return true;
  }
  // Skips what is left of the current group of codes of `width` bits.
  void SkipGroup(int width) {
    unsigned ignored;
    while (group_ != 0 && Read(width, &ignored)) {
    }
  }

 private:
  LowFirstBits bits_;
  int group_ = 0;
};

template <class Sink>
DecodeStatus Dynamic(ByteInput& in, int max_bits, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 1, size);
  Sink sink(window);
  const unsigned top = (1u << max_bits) - 1;
  StringTable table(top + 1);
  for (unsigned c = 0; c < 256; ++c) table.last[c] = static_cast<std::uint8_t>(c);
  GroupedCodes codes(in);
  int width = 9;
  unsigned highest = 255;  // the highest code that names a string
  unsigned previous = 0;
  std::uint8_t first = 0;
  bool started = false;
  while (!window.full()) {
    unsigned code;
    if (!codes.Read(width, &code)) break;
    if (code == kClear) {
      // The strings are not forgotten, only overwritten from 257 on again.
      highest = 255;
      codes.SkipGroup(width);
      width = 9;
      if (!codes.Read(width, &code)) break;
      if (code == kClear) return Ended(window, Emitted::kDamaged);
    }
    Emitted how;
    if (code <= highest) {
      how = Emit(table, code, sink, &first);
    } else if (code == highest + 1 && started) {
      // The string the encoder is defining right now: the previous one and its first byte.
      std::uint8_t head = first;
      how = Emit(table, previous, sink, &first);
      if (how == Emitted::kOk && !sink.Put(head)) how = Emitted::kRefused;
      first = head;
    } else {
      how = Emitted::kDamaged;
    }
    if (how != Emitted::kOk) return Ended(window, how);
    started = true;
    if (highest != top) {
      ++highest;
      table.prefix[highest] = static_cast<std::uint16_t>(previous);
      table.last[highest] = first;
      if (highest != top && highest == (1u << width) - 1) {
        codes.SkipGroup(width);
        ++width;
      }
    }
    previous = code;
  }
  return window.Finish();
}

// The slot the hashed table gives the string (prefix, byte): the hash, else the end of the
// chain of slots already linked from it, else 101 slots on and then the next free one, linked
// from that chain's end. The caller makes sure a slot is free.
class HashedSlots {
 public:
  explicit HashedSlots(ArcLzwHash hash) : hash_(hash), link_(kSlots, kNone) {}

  unsigned Place(unsigned prefix, unsigned byte) {
    unsigned sum = (prefix + byte) & 0xFFFF;
    unsigned slot;
    if (hash_ == ArcLzwHash::kMidSquare) {
      std::uint32_t a = (sum | 0x800) & 0xFFFF;
      slot = ((a * a) >> 6) & 0xFFF;
    } else {
      slot = (sum * 15073u) & 0xFFF;
    }
    while (used(slot) && link_[slot] != kNone) slot = link_[slot];
    if (used(slot)) {
      unsigned chain_end = slot;
      slot = NextFree((slot + 101) & 0xFFF);
      link_[chain_end] = static_cast<std::uint16_t>(slot);
    }
    used_[slot / 64] |= std::uint64_t{1} << (slot % 64);
    return slot;
  }
  bool used(unsigned slot) const { return (used_[slot / 64] >> (slot % 64) & 1) != 0; }

  static constexpr unsigned kSlots = 4096;

 private:
  static constexpr std::uint16_t kNone = 0xFFFF;

  // The first free slot at or after `from`, going round past the last: 64 slots at a time.
  unsigned NextFree(unsigned from) const {
    for (unsigned step = 0; step <= kSlots / 64; ++step) {
      unsigned word = from / 64;
      std::uint64_t free = ~used_[word] & (~std::uint64_t{0} << (from % 64));
      if (free != 0) return word * 64 + static_cast<unsigned>(std::countr_zero(free));
      from = (word + 1) * 64 % kSlots;
    }
    return from;  // not reached: the caller leaves a slot free
  }

  ArcLzwHash hash_;
  std::array<std::uint64_t, kSlots / 64> used_{};  // a bit a slot
  std::vector<std::uint16_t> link_;
};

template <class Sink>
DecodeStatus Hashed(ByteInput& in, ArcLzwHash hash, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 1, size);
  Sink sink(window);
  StringTable table(HashedSlots::kSlots);
  HashedSlots slots(hash);
  for (unsigned c = 0; c < 256; ++c)
    table.last[slots.Place(kNoPrefix, c)] = static_cast<std::uint8_t>(c);
  unsigned strings = 256;
  HighFirstBits bits(in);
  unsigned previous = 0;
  std::uint8_t first = 0;
  bool started = false;
  while (!window.full()) {
    unsigned code = bits.Get(12);
    if (bits.past_end()) break;
    bool defining = !slots.used(code);
    Emitted how;
    if (!defining) {
      how = Emit(table, code, sink, &first);
    } else if (started && strings < HashedSlots::kSlots) {
      std::uint8_t head = first;
      how = Emit(table, previous, sink, &first);
      if (how == Emitted::kOk && !sink.Put(head)) how = Emitted::kRefused;
      first = head;
    } else {
      how = Emitted::kDamaged;
    }
    if (how != Emitted::kOk) return Ended(window, how);
    if (started && strings < HashedSlots::kSlots) {
      unsigned slot = slots.Place(previous, first);
      table.prefix[slot] = static_cast<std::uint16_t>(previous);
      table.last[slot] = first;
      ++strings;
      // The string being defined must land on the code that named it.
      if (defining && slot != code) return Ended(window, Emitted::kDamaged);
    }
    started = true;
    previous = code;
  }
  return window.Finish();
}

}  // namespace

DecodeStatus DecodeArcDynamicLzw(ByteInput& in, int max_bits, bool run_length, std::uint64_t size,
                                 const ByteOutput& out) {
  if (max_bits < 9 || max_bits > 16) return DecodeStatus::kDamaged;
  return run_length ? Dynamic<RunLengthSink>(in, max_bits, size, out)
                    : Dynamic<DirectSink>(in, max_bits, size, out);
}

DecodeStatus DecodeArcHashedLzw(ByteInput& in, ArcLzwHash hash, bool run_length, std::uint64_t size,
                                const ByteOutput& out) {
  return run_length ? Hashed<RunLengthSink>(in, hash, size, out)
                    : Hashed<DirectSink>(in, hash, size, out);
}

}  // namespace vz
