// Reading an archive's bytes where they are.
#include "decode/archive_bytes.h"

#include <algorithm>
#include <cstring>

namespace vz {

long ArchiveBytes::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) const {
  if (file_ != nullptr && size_) {
    if (offset >= *size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *size_ - offset));
  }
  if (file_ != nullptr) return file_->ReadAt(offset, buffer, n);
  if (offset >= memory_.size()) return 0;
  std::size_t got = std::min<std::uint64_t>(n, memory_.size() - offset);
  if (got > 0) std::memcpy(buffer, memory_.data() + offset, got);
  return static_cast<long>(got);
}

std::optional<std::uint64_t> ArchiveBytes::Size() const {
  if (file_ == nullptr) return memory_.size();
  if (size_) return size_;
  FileStatus st;
  if (!file_->Stat(&st)) return std::nullopt;
  return st.size;
}

}  // namespace vz
