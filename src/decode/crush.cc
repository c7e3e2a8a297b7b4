// PAK's crushed method, as this decoder understands it. The member is first run-length packed
// as ARC packs (0x90 n repeats the byte before to n in all, 0x90 0 is the byte 0x90) and then
// coded by an LZW of 8192 codes, read lowest bit first: codes 0-255 are bytes, 256 ends the
// data, and every code after the first adds the previous code's string plus the first byte of
// the current one. Three things set it apart from plain LZW:
// - How a code is written depends on the last 500 codes: while fewer than 375 of them were
//   strings, a 1 bit announces a string code (then the code less 256 in the current width)
//   and a 0 bit a byte (8 bits); otherwise every code takes the current width, bytes with
//   their bits inverted.
// - The width starts at one bit and grows by one once the codes added reach a bound: 2 to
//   the width, less 256 when bytes share the width.
// - A full table is never cleared: each new string takes the place of a little-used one.
//   Every code read marks itself and its prefixes as used (4); a new string starts at 2; a
//   sweep from where the last one stopped wears each entry down by one and stops at the first
//   that reaches 0, taking it, or, having gone round, takes the least used it saw.
// Every code, table entry and string is checked before it is used: a replacement that would
// make a string its own prefix is refused as damage, so no walk through the table can loop.
#include "decode/crush.h"

#include <array>
#include <climits>
#include <memory>

#include "decode/arc_run_length.h"

namespace vz {
namespace {

constexpr int kCodes = 8192;
constexpr int kEndCode = 256;
constexpr int kFirstString = 257;
constexpr int kMaxWidth = 13;
constexpr int kRecent = 500;
constexpr int kManyStrings = 375;
constexpr std::uint8_t kUsed = 4;
constexpr std::uint8_t kNew = 2;

class Crusher {
 public:
  Crusher() {
    parent_.fill(-1);
    for (int i = 0; i < 256; ++i) byte_[i] = static_cast<std::uint8_t>(i);
  }

  // The next code, in the form the recent codes call for.
  int Read(LowFirstBits& bits) const {
    if (flagged_) {
      if (bits.Get(1)) return static_cast<int>(bits.Get(width_)) + 256;
      return static_cast<int>(bits.Get(8));
    }
    int code = static_cast<int>(bits.Get(width_));
    return code < 256 ? code ^ 0xFF : code;
  }

  // Takes one code (not the end code) into the table; false when the data is damaged.
  bool Take(int code) {
    bool known = code < count_;
    bool next = code == count_ && count_ < kCodes && previous_ >= 0;
    if (!known && !next) return false;
    for (int c = known ? code : previous_; c >= 0; c = parent_[c]) usage_[c] = kUsed;
    Remember(code >= 256);
    if (previous_ < 0) {
      previous_ = code;
    } else if (count_ < kCodes) {
      parent_[count_] = static_cast<std::int16_t>(previous_);
      byte_[count_] = FirstByte(next ? previous_ : code);
      usage_[count_] = kNew;
      ++count_;
      previous_ = code;
    } else {
      int slot = Sweep();
      for (int c = previous_; c >= 0; c = parent_[c]) {
        if (c == slot) return false;
      }
      parent_[slot] = static_cast<std::int16_t>(previous_);
      byte_[slot] = FirstByte(code);
      usage_[slot] = kNew;
      previous_ = code;
    }
    if (count_ - kFirstString >= next_bump_ && width_ < kMaxWidth) {
      ++width_;
      SetBump();
    }
    return true;
  }

  // The string of the code last taken, last byte first; its length.
  int Spell(std::array<std::uint8_t, kCodes>& out) const {
    int n = 0;
    for (int c = previous_; c >= 0; c = parent_[c]) out[n++] = byte_[c];
    return n;
  }

 private:
  std::uint8_t FirstByte(int code) const {
    while (parent_[code] >= 0) code = parent_[code];
    return byte_[code];
  }

  // Counts the code among the last 500 and switches the coding form when the share of
  // strings crosses the line.
  void Remember(bool string) {
    if (recent_[ring_]) --strings_;
    recent_[ring_] = string;
    if (string) ++strings_;
    ring_ = (ring_ + 1) % kRecent;
    bool flagged = strings_ < kManyStrings;
    if (flagged != flagged_) {
      flagged_ = flagged;
      SetBump();
    }
  }

  void SetBump() { next_bump_ = (1 << width_) - (flagged_ ? 0 : 256); }

  // The entry a new string replaces once the table is full.
  int Sweep() {
    int chosen = kFirstString;
    int least = INT_MAX;
    int at = sweep_;
    do {
      if (++at == kCodes) at = kFirstString;
      if (usage_[at] < least) {
        chosen = at;
        least = usage_[at];
      }
      if (usage_[at] > 0 && --usage_[at] == 0) break;
    } while (at != sweep_);
    sweep_ = at;
    return chosen;
  }

  std::array<std::int16_t, kCodes> parent_;
  std::array<std::uint8_t, kCodes> byte_{};
  std::array<std::uint8_t, kCodes> usage_{};
  std::array<bool, kRecent> recent_{};
  int count_ = kFirstString;
  int previous_ = -1;
  int width_ = 1;
  int next_bump_ = 2;
  bool flagged_ = true;
  int strings_ = 0;
  int ring_ = 0;
  int sweep_ = kFirstString;
};

}  // namespace

DecodeStatus DecodeCrushed(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 1, size);
  ArcRunLength runs(window);
  auto crusher = std::make_unique<Crusher>();
  auto string = std::make_unique<std::array<std::uint8_t, kCodes>>();
  LowFirstBits bits(in);
  while (!window.full()) {
    int code = crusher->Read(bits);
    if (bits.past_end() || code == kEndCode || !crusher->Take(code)) break;
    for (int i = crusher->Spell(*string); i > 0; --i) {
      if (!runs.Put((*string)[i - 1])) return DecodeStatus::kStopped;
    }
  }
  return window.Finish();
}

}  // namespace vz
