// One buffered, bounded read of header bytes for every reader.
#include "decode/fields.h"

#include <algorithm>
#include <cstring>

namespace vz {

std::string_view HeaderReader::At(std::uint64_t at, std::size_t n) {
  if (at >= size_) return {};
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at));
  if (at < start_ || at - start_ + n > length_) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, read_ahead_), size_ - at));
    if (buffer_.size() < want) buffer_.resize(want);
    long got = archive_.ReadAt(at, buffer_.data(), want);
    length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    start_ = at;
  }
  std::size_t from = static_cast<std::size_t>(at - start_);
  return std::string_view(buffer_.data() + from, std::min(n, length_ - from));
}

bool HeaderReader::Read(std::uint64_t at, void* out, std::size_t n) {
  std::string_view bytes = At(at, n);
  if (bytes.size() != n) return false;
  if (n > 0) std::memcpy(out, bytes.data(), n);
  return true;
}

}  // namespace vz
