// The bounded input, the bit readers' source and the output window shared by every decoder.
#include "decode/decode_io.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vz {

namespace {

constexpr std::size_t kInputBuffer = 64 * 1024;

}  // namespace

ByteInput::ByteInput(Fill fill, std::uint64_t length) : fill_(std::move(fill)), left_(length) {}

ByteInput::ByteInput(std::string_view bytes) : left_(0) {
  pos_ = bytes.data();
  end_ = bytes.data() + bytes.size();
  consumed_ = bytes.size();
}

bool ByteInput::Refill() {
  if (left_ == 0 || !fill_) {
    overrun_ = true;
    return false;
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kInputBuffer);
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kInputBuffer));
  long n = fill_(buffer_.get(), want);
  if (n <= 0) {
    left_ = 0;
    overrun_ = true;
    return false;
  }
  left_ -= static_cast<std::uint64_t>(n);
  consumed_ += static_cast<std::uint64_t>(n);
  pos_ = buffer_.get();
  end_ = pos_ + n;
  return true;
}

std::size_t ByteInput::Read(char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Refill()) break;
    std::size_t take = std::min<std::size_t>(n - done, static_cast<std::size_t>(end_ - pos_));
    std::memcpy(out + done, pos_, take);
    pos_ += take;
    done += take;
  }
  return done;
}

bool ByteInput::AtEnd() {
  if (pos_ != end_) return false;
  if (left_ == 0 || !fill_) return true;
  bool more = Refill();
  // Looking ahead is not reading past the end.
  if (!more) overrun_ = left_ != 0;
  return !more;
}

OutWindow::OutWindow(const ByteOutput& out, std::size_t window, std::uint64_t size)
    : out_(out), window_(window), size_(size) {
  std::size_t capacity = 64 * 1024;
  while (capacity < 2 * window) capacity *= 2;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
  mask_ = capacity - 1;
  half_ = capacity / 2;
}

bool OutWindow::FlushHalf() {
  std::size_t from = static_cast<std::size_t>(flushed_ & mask_);
  if (refused_ || !out_(std::string_view(buffer_.get() + from, half_))) {
    refused_ = true;
    return false;
  }
  flushed_ += half_;
  return true;
}

bool OutWindow::Flush() {
  while (flushed_ < produced_) {
    std::size_t from = static_cast<std::size_t>(flushed_ & mask_);
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(produced_ - flushed_, mask_ + 1 - from));
    if (refused_ || !out_(std::string_view(buffer_.get() + from, n))) {
      refused_ = true;
      return false;
    }
    flushed_ += n;
  }
  return !refused_;
}

// The history sits just before position 0, at the ring's end: a window is at most half the
// ring, so it never wraps.
void OutWindow::Preset(std::string_view history) {
  preset_ = std::min(history.size(), window_);
  std::memcpy(buffer_.get() + mask_ + 1 - preset_, history.data() + history.size() - preset_,
              preset_);
}

void OutWindow::Preset(std::size_t length, char byte) {
  preset_ = std::min(length, window_);
  std::memset(buffer_.get() + mask_ + 1 - preset_, byte, preset_);
}

bool OutWindow::CopyInPieces(std::size_t distance, std::size_t length) {
  if (distance == 0 || distance > window_ || distance > produced_ + preset_) {
    damaged_ = true;
    return false;
  }
  if (refused_) return false;
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - produced_));
  const std::size_t capacity = mask_ + 1;
  while (length > 0) {
    // A run that wraps neither the ring's end nor its source's and ends by the next flush.
    std::size_t to = static_cast<std::size_t>(produced_ & mask_);
    std::size_t from = static_cast<std::size_t>((produced_ - distance) & mask_);
    std::size_t n = std::min({length, capacity - to, capacity - from,
                              half_ - static_cast<std::size_t>(produced_ - flushed_)});
    char* dest = buffer_.get() + to;
    const char* source = buffer_.get() + from;
    if (n <= distance) {
      std::memcpy(dest, source, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) dest[i] = source[i];
    }
    produced_ += n;
    length -= n;
    if (produced_ - flushed_ >= half_ && !FlushHalf()) return false;
  }
  return true;
}

std::uint8_t OutWindow::Back(std::size_t distance) const {
  if (distance == 0 || distance > produced_ + preset_ || distance > window_) return 0;
  return static_cast<std::uint8_t>(buffer_[(produced_ - distance) & mask_]);
}

DecodeStatus OutWindow::Finish() {
  if (refused_) return DecodeStatus::kStopped;
  if (!Flush()) return DecodeStatus::kStopped;
  return !damaged_ && produced_ == size_ ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  // zlib takes at most a uInt at a time.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
    bytes.remove_prefix(n);
  }
  return crc;
}

namespace {

// The CRC-16 of every byte value followed by k zero bytes, k = 0 to 7, so that members are
// checked eight bytes at a time, not a bit.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrc16Tables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (int k = 1; k < 8; ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint16_t prev = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
    }
  }
  return tables;
}();

}  // namespace

std::uint16_t Crc16Arc(std::string_view bytes, std::uint16_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  const auto& t = kCrc16Tables;
  for (; n >= 8; n -= 8, p += 8) {
    // The register meets the first two bytes; each byte then moves through the zero bytes
    // that follow it in the group.
    unsigned c = crc ^ (p[0] | p[1] << 8);
    crc = static_cast<std::uint16_t>(t[7][c & 0xFF] ^ t[6][c >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                     t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
  return crc;
}

std::uint16_t Crc16Ccitt(std::string_view bytes, std::uint16_t crc) {
  // Libraries are small: a bit at a time is quick enough.
  for (char b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ static_cast<unsigned char>(b) << 8);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

std::uint32_t HypChecksum(std::uint32_t sum, std::string_view data) {
  for (unsigned char c : data) {
    sum += c;
    sum = (sum << 1) | (sum >> 31);
  }
  return sum;
}

}  // namespace vz
