// A file replaced by a copy is never written in place: the new bytes are gathered in a file
// beside it, from open descriptors, and renamed over it only when whole.
#ifndef VZ_OS_PENDING_FILE_H_
#define VZ_OS_PENDING_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/descriptors.h"
#include "os/keyboard.h"

namespace vz {

// Whether /proc/self/fd, through which a file with no name is named where a plain link
// cannot be made, is there: a caller that makes many pending files looks once, not before each.
struct ProcFdProbe {
  std::optional<bool> seen;
  bool Present();
};

class PendingFile {
 public:
  PendingFile() = default;
  // A file that was not placed is removed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Starts a file in `dir`: one with no name where the file system allows it, so that a run
  // killed meanwhile leaves nothing; else a hidden named one, with the stop signals held
  // until it is placed or removed. False with the errno in `err`. `probe`, when given,
  // keeps whether /proc/self/fd is there from one file to the next.
  bool Open(const std::string& dir, int* err, ProcFdProbe* probe = nullptr);

  // Appends `source` from its start, at most `max_bytes` of it (0: all). `stop_requested`,
  // when given, is asked every few megabytes, and a signal held for the named file counts
  // too: a stopped append fails with EINTR. False with the errno in `err`.
  bool Append(int source, std::uint64_t max_bytes, const std::function<bool()>& stop_requested,
              int* err);

  // Appends `bytes`. False with the errno in `err`.
  bool Write(std::string_view bytes, int* err);

  // Whether a stop was asked for: by `stop_requested` or by a signal held for the named file.
  bool Stopped(const std::function<bool()>& stop_requested) const;

  // Bytes appended so far.
  std::uint64_t size() const { return size_; }

  // Gives the file the owner and permission bits of the regular file `dest` when there is
  // one (owner only where we may), else the permission bits `mode`.
  void TakeAttributes(const std::string& dest, unsigned mode);

  // Flushes the data to disk.
  bool Sync(int* err);

  // Renames the file over `dest` (naming it first if it has no name). False with the errno in
  // `err`; the file is then removed.
  bool Place(const std::string& dest, int* err);

 private:
  void Discard();

  Fd fd_;
  std::string dir_;
  std::string name_;  // empty while the file has no name
  std::uint64_t size_ = 0;
  std::unique_ptr<StopSignalsHeld> held_;
};

}  // namespace vz

#endif  // VZ_OS_PENDING_FILE_H_
