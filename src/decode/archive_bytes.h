// An archive is read from an open file or from bytes the run already holds (an archive inside
// another one, decoded into the work directory's memory): the readers read both alike.
#ifndef VZ_DECODE_ARCHIVE_BYTES_H_
#define VZ_DECODE_ARCHIVE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "os/descriptors.h"

namespace vz {

// The bytes of one archive, borrowed: an open file, read where asked, or bytes in memory.
// Whoever makes one keeps the file open, or the bytes alive, while it is read.
class ArchiveBytes {
 public:
  explicit ArchiveBytes(const Fd& file) : file_(&file) {}
  // An open file whose size its opener has seen already: no byte at or past it is asked of
  // the system, and the size needs no look of its own.
  ArchiveBytes(const Fd& file, std::uint64_t size) : file_(&file), size_(size) {}
  explicit ArchiveBytes(std::string_view memory) : memory_(memory) {}

  // Up to `n` bytes at `offset`, fewer only where the bytes end; -1 on a failure.
  long ReadAt(std::uint64_t offset, char* buffer, std::size_t n) const;
  // Exactly `n` bytes at `offset`; false where the bytes end first or on a failure.
  bool ReadExactlyAt(std::uint64_t offset, char* buffer, std::size_t n) const {
    return ReadAt(offset, buffer, n) == static_cast<long>(n);
  }
  // How many bytes there are now; nullopt when a file cannot say.
  std::optional<std::uint64_t> Size() const;

 private:
  const Fd* file_ = nullptr;
  std::optional<std::uint64_t> size_;  // of the file, as its opener saw it
  std::string_view memory_;
};

}  // namespace vz

#endif  // VZ_DECODE_ARCHIVE_BYTES_H_
