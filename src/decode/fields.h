// Archive headers are little-endian fields at offsets that strangers wrote: every reader and
// test reads them through these, bounded by the bytes actually there, and reads the header
// bytes themselves through one reader bounded by the archive's size.
#ifndef VZ_DECODE_FIELDS_H_
#define VZ_DECODE_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "decode/archive_bytes.h"

namespace vz {

// The `bytes`-byte (at most 8) little-endian number at `at` in `b`; the bytes of it that lie
// past the end of `b` count as zeros, so a field is never read outside what was read.
constexpr std::uint64_t LeField(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    std::size_t k = at + static_cast<std::size_t>(i);
    v = v << 8 | (k < b.size() ? static_cast<unsigned char>(b[k]) : 0u);
  }
  return v;
}
constexpr std::uint16_t Le16(std::string_view b, std::size_t at = 0) {
  return static_cast<std::uint16_t>(LeField(b, at, 2));
}
constexpr std::uint32_t Le32(std::string_view b, std::size_t at = 0) {
  return static_cast<std::uint32_t>(LeField(b, at, 4));
}
constexpr std::uint64_t Le64(std::string_view b, std::size_t at = 0) { return LeField(b, at, 8); }

// The header bytes of one archive, read through one buffer: headers that lie close together
// cost a read per `read_ahead` bytes, not one per header. Nothing at or past `size` (the
// file's size when it was looked at, if known) is read, so a file that grows meanwhile is
// read as it was.
class HeaderReader {
 public:
  static constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

  HeaderReader(const ArchiveBytes& archive, std::uint64_t size, std::size_t read_ahead)
      : archive_(archive), size_(size), read_ahead_(read_ahead) {}
  // Up to `n` bytes at `at`: fewer where the file ends, none on a read failure. The view lasts
  // until the next call.
  std::string_view At(std::uint64_t at, std::size_t n);
  // Exactly `n` bytes at `at` into `out`; false where the file ends first or cannot be read.
  bool Read(std::uint64_t at, void* out, std::size_t n);

 private:
  ArchiveBytes archive_;
  std::uint64_t size_;
  std::size_t read_ahead_;
  std::string buffer_;  // its first `length_` bytes are the file's from `start_`
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
};

}  // namespace vz

#endif  // VZ_DECODE_FIELDS_H_
