// What every member decoder reads from and writes to. Archive bytes come from strangers, so
// input is a bounded stretch that reports its end instead of reading past it, and output goes
// through a sliding window that refuses any copy reaching back before what was written.
#ifndef VZ_DECODE_DECODE_IO_H_
#define VZ_DECODE_DECODE_IO_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vz {

// How one member's decoding ended.
enum class DecodeStatus {
  kOk,       // exactly the member's original size came out
  kDamaged,  // the data ended early, held an impossible code or reached outside the window
  kStopped,  // the output refused more (a stop request, the size bound, a failed write)
};

// A bounded stretch of input, read through a buffer. Past the end (or after a read
// failure) every byte read is 0 and `overrun()` turns true, so a decoder never loops on
// missing data: it checks `overrun()` where it decides whether it is done.
class ByteInput {
 public:
  // Fills `buffer` with up to `n` bytes of the stretch, in order: the count, 0 at its end,
  // -1 on a read failure.
  using Fill = std::function<long(char* buffer, std::size_t n)>;
  ByteInput(Fill fill, std::uint64_t length);
  // A stretch held in memory (tests, fuzz targets, small headers).
  explicit ByteInput(std::string_view bytes);

  // The next byte, or 0 past the end (then overrun() is true).
  std::uint8_t Get() {
    if (pos_ == end_ && !Refill()) return 0;
    return static_cast<std::uint8_t>(*pos_++);
  }
  // Up to `n` bytes into `out`; the count (less than `n` only at the end).
  std::size_t Read(char* out, std::size_t n);
  // True once a byte past the end was asked for or the stretch could not be read.
  bool overrun() const { return overrun_; }
  // True when every byte of the stretch has been read.
  bool AtEnd();
  std::uint64_t consumed() const { return consumed_ - static_cast<std::uint64_t>(end_ - pos_); }
  // The bytes read into the buffer and not yet taken, for a reader that takes several at a
  // time; `Take` takes the first `n` of them (n at most their count).
  std::string_view Buffered() const {
    return std::string_view(pos_, static_cast<std::size_t>(end_ - pos_));
  }
  void Take(std::size_t n) { pos_ += n; }

 private:
  bool Refill();

  Fill fill_;
  std::uint64_t left_;              // bytes of the stretch not yet in the buffer
  std::unique_ptr<char[]> buffer_;  // kept uninitialised: only filled bytes are read
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t consumed_ = 0;  // bytes put into the buffer so far
  bool overrun_ = false;
};

// The order in which a format packs its bits into each byte.
enum class BitOrder {
  kLowestFirst,   // implode, shrink, reduce, squeeze, crush, distill, HYP, ZOO's and ARC's
                  // growing LZW, the flag bytes of -lz5-
  kHighestFirst,  // LZH, ARJ, -lzs-, ARC's hashed LZW
};

// The one way a decoder takes bits from its input: a 64-bit store refilled from one 8-byte
// load wherever the input's buffer holds that many, so that tables may look several bits
// ahead at every symbol. The one end-of-input rule: past the end of the input (or after a
// read failure) the store is filled with zeros, and `past_end()` turns true once one of those
// is taken, never when it is only looked at. The input's own `overrun()` says nothing about
// the bits taken, since the store reads ahead. Copyable, so that a decoder may keep a local
// copy in registers.
template <BitOrder kOrder>
class BitReader {
 public:
  explicit BitReader(ByteInput& in) : in_(&in) {}
  // The next `n` bits (n <= 24, and highest first n >= 1) without taking them; lowest first,
  // the first read is in the lowest bit, highest first in the highest of them.
  std::uint32_t Peek(int n) {
    if (count_ < n) Fill();
    if constexpr (kLowest) {
      return static_cast<std::uint32_t>(store_ & ((std::uint64_t{1} << n) - 1));
    } else {
      return static_cast<std::uint32_t>(store_ >> (64 - n));
    }
  }
  // Takes `n` bits that a Peek of at least `n` looked at.
  void Skip(int n) {
    if constexpr (kLowest) {
      store_ >>= n;
    } else {
      store_ <<= n;
    }
    count_ -= n;
  }
  // The next `n` bits (n <= 24), taken.
  std::uint32_t Get(int n) {
    if constexpr (!kLowest) {
      if (n == 0) return 0;
    }
    std::uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Takes the bits left of the byte being read, for formats that align data to bytes (the
  // store holds whole bytes, so those are its count beyond a multiple of eight).
  void SkipToByte() { Skip(count_ % 8); }
  // True once a bit past the end of the input was taken.
  bool past_end() const { return padding_ * 8 > count_; }

 private:
  static constexpr bool kLowest = kOrder == BitOrder::kLowestFirst;

  void Fill() {
    std::string_view ahead = in_->Buffered();
    if (ahead.size() >= 8) {
      // Whole bytes from one 8-byte load: as many as fit beside the bits held (highest
      // first, at most 7, so that no shift is by 64).
      int take = ((kLowest ? 64 : 63) - count_) / 8;
      std::uint64_t next;
      std::memcpy(&next, ahead.data(), 8);
      if constexpr (kLowest) {
        if constexpr (std::endian::native == std::endian::big) next = __builtin_bswap64(next);
        if (take < 8) next &= (std::uint64_t{1} << (8 * take)) - 1;
        store_ |= next << count_;
      } else {
        if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
        store_ |= (next & ~(~std::uint64_t{0} >> (8 * take))) >> count_;
      }
      count_ += 8 * take;
      in_->Take(static_cast<std::size_t>(take));
      return;
    }
    FillByBytes();
  }

  // Near the end of the buffer, a byte at a time; out of line, so that the common path stays
  // small enough to inline wherever bits are taken.
  [[gnu::noinline]] void FillByBytes() {
    while (count_ <= 56) {
      std::uint8_t byte = in_->Get();
      if (in_->overrun()) ++padding_;
      store_ |= static_cast<std::uint64_t>(byte) << (kLowest ? count_ : 56 - count_);
      count_ += 8;
    }
  }

  ByteInput* in_;
  std::uint64_t store_ = 0;
  int count_ = 0;
  std::int64_t padding_ = 0;  // zero bytes put in the store after the input ended
};

using LowFirstBits = BitReader<BitOrder::kLowestFirst>;
using HighFirstBits = BitReader<BitOrder::kHighestFirst>;

// Where decoded bytes go: false to stop the decoder (it then returns kStopped).
using ByteOutput = std::function<bool(std::string_view bytes)>;

// The decoded bytes of one member: a sliding window of the last `window` bytes written, for
// copies that reach back, flushed to `out` as it fills. It stops at the member's original
// size: a decoder asks `full()` to know it is done.
class OutWindow {
 public:
  OutWindow(const ByteOutput& out, std::size_t window, std::uint64_t size);
  // Writes one byte; false when the output refused it.
  bool Put(std::uint8_t byte) {
    // Everything read before the byte is stored, as a store of a char might change anything.
    std::uint64_t at = produced_;
    if (at >= size_) return true;
    bool flush = at + 1 - flushed_ >= half_;
    produced_ = at + 1;
    buffer_[at & mask_] = static_cast<char>(byte);
    return !flush || FlushHalf();
  }
  // Gives the window `history` (at most `window` bytes) as what came before the first byte,
  // for formats whose dictionary starts filled: copies may then reach into it. Never output.
  void Preset(std::string_view history);
  // The same with a history of `length` copies of `byte`.
  void Preset(std::size_t length, char byte);
  // Copies `length` bytes from `distance` bytes back (1 = the last byte written); false when
  // the distance reaches before the first byte (or the preset history) or beyond the window
  // (`damaged()` then says so) or when the output refused the bytes. A copy shorter than its
  // distance moves as one block; a longer one repeats its first `distance` bytes.
  bool Copy(std::size_t distance, std::size_t length) {
    // A short copy that stays clear of the ring's end and of the next flush is made here: from
    // eight bytes back or more, eight bytes at a time, the last move writing up to seven bytes
    // past its end, into bytes long flushed and out of reach.
    std::size_t to = static_cast<std::size_t>(produced_ & mask_);
    std::size_t from = static_cast<std::size_t>((produced_ - distance) & mask_);
    if (length <= kShortCopy && distance != 0 && distance <= window_ &&
        distance <= produced_ + preset_ && length <= size_ - produced_ &&
        produced_ - flushed_ + length < half_ && std::max(to, from) + kShortCopy <= mask_ + 1) {
      char* dest = buffer_.get() + to;
      const char* source = buffer_.get() + from;
      if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(dest + i, source + i, 8);
      } else {
        for (std::size_t i = 0; i < length; ++i) dest[i] = source[i];
      }
      produced_ += length;
      return true;
    }
    return CopyInPieces(distance, length);
  }
  // The byte `distance` back (1 = the last written); 0 where nothing was written there.
  std::uint8_t Back(std::size_t distance) const;
  // Hands what is still held to the output; false when it was refused.
  bool Flush();
  bool full() const { return produced_ >= size_; }
  bool damaged() const { return damaged_; }
  bool refused() const { return refused_; }
  std::uint64_t produced() const { return produced_; }
  // The status a decoder returns when it has no more input: kOk when every byte came out.
  DecodeStatus Finish();

 private:
  static constexpr std::size_t kShortCopy = 32;

  bool FlushHalf();
  bool CopyInPieces(std::size_t distance, std::size_t length);

  const ByteOutput& out_;
  // A ring of `mask_ + 1` bytes, kept uninitialised: no byte is output or copied from within
  // the window before it is written (a short copy may move a few beyond it, to be written over).
  std::unique_ptr<char[]> buffer_;
  std::size_t window_;
  std::size_t mask_;
  std::size_t half_;
  std::uint64_t flushed_ = 0;  // bytes handed to the output so far
  std::uint64_t size_;
  std::uint64_t produced_ = 0;
  std::size_t preset_ = 0;  // bytes of history before the first byte
  bool damaged_ = false;
  bool refused_ = false;
};

// CRC-32 as ZIP and ARJ compute it (the one zlib computes), continued from `crc`.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// CRC-16 as ZOO (and ARC, LZH) compute it: reflected polynomial 0xA001, starting at `crc`.
std::uint16_t Crc16Arc(std::string_view bytes, std::uint16_t crc = 0);

// The CRC-16 of CP/M libraries: polynomial 0x1021, highest bit first, starting from 0.
std::uint16_t Crc16Ccitt(std::string_view bytes, std::uint16_t crc = 0);

// The member checksum: a 32-bit sum, rotated left by one after each byte is added. It covers
// the member's data as stored.
std::uint32_t HypChecksum(std::uint32_t sum, std::string_view data);

}  // namespace vz

#endif  // VZ_DECODE_DECODE_IO_H_
