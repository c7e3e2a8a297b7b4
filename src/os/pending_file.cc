// The POSIX side of a pending copy: O_TMPFILE and a link through /proc to name it, a kernel
// copy where the kernel can, and a plain read loop where it cannot.
#include "os/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/replace.h"

namespace vz {

namespace {

// Between two looks at the stop flag: a few megabytes take a few milliseconds.
constexpr std::uint64_t kKernelChunk = 4ULL << 20;
constexpr std::uint64_t kReadChunk = 1ULL << 16;

bool KernelCannotCopy(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

}  // namespace

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() {
  fd_.Close();
  if (!name_.empty()) unlink(name_.c_str());
  name_.clear();
  held_.reset();
}

bool ProcFdProbe::Present() {
  if (!seen) seen = access("/proc/self/fd", X_OK) == 0;
  return *seen;
}

bool PendingFile::Open(const std::string& dir, int* err, ProcFdProbe* probe) {
  Discard();
  dir_ = dir;
  size_ = 0;
  ProcFdProbe once;
  if ((probe != nullptr ? probe : &once)->Present()) {
    fd_ = Fd(open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.valid()) return true;
  }
  held_ = std::make_unique<StopSignalsHeld>();
  std::string name = dir + "/.vz-copy-XXXXXX";
  fd_ = Fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd_.valid()) {
    *err = errno;
    held_.reset();
    return false;
  }
  name_ = name;
  return true;
}

bool PendingFile::Stopped(const std::function<bool()>& stop_requested) const {
  return (stop_requested && stop_requested()) || (held_ && held_->Pending());
}

bool PendingFile::Append(int source, std::uint64_t max_bytes,
                         const std::function<bool()>& stop_requested, int* err) {
  std::uint64_t left = max_bytes == 0 ? UINT64_MAX : max_bytes;
  off_t at = 0;
  bool kernel = true;
  std::vector<char> buffer;
  while (left > 0) {
    if (Stopped(stop_requested)) {
      *err = EINTR;
      return false;
    }
    ssize_t n;
    if (kernel) {
      n = copy_file_range(source, &at, fd_.get(), nullptr,
                          static_cast<size_t>(std::min(left, kKernelChunk)), 0);
      if (n < 0 && KernelCannotCopy(errno)) {
        kernel = false;
        continue;
      }
    } else {
      buffer.resize(kReadChunk);
      n = pread(source, buffer.data(), static_cast<size_t>(std::min(left, kReadChunk)), at);
      if (n > 0 && !WriteAll(fd_.get(), {buffer.data(), static_cast<size_t>(n)}, err)) {
        return false;
      }
      if (n > 0) at += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return false;
    }
    if (n == 0) break;
    left -= static_cast<std::uint64_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool PendingFile::Write(std::string_view bytes, int* err) {
  if (!WriteAll(fd_.get(), bytes, err)) return false;
  size_ += bytes.size();
  return true;
}

void PendingFile::TakeAttributes(const std::string& dest, unsigned mode) {
  struct stat old;
  if (!dest.empty() && lstat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Only root can give a file away; anyone else keeps the copy as their own.
    [[maybe_unused]] int given = fchown(fd_.get(), old.st_uid, old.st_gid);
    fchmod(fd_.get(), old.st_mode & 07777);
    return;
  }
  fchmod(fd_.get(), static_cast<mode_t>(mode & 0777));
}

bool PendingFile::Sync(int* err) {
  if (fsync(fd_.get()) == 0) return true;
  *err = errno;
  return false;
}

bool PendingFile::Place(const std::string& dest, int* err) {
  // A file that never had a name and whose destination is free is linked there at once: no
  // name of its own, so nothing to hold the stop signals for.
  int not_linked = 0;
  if (name_.empty() && LinkAsNew(fd_.get(), dest, &not_linked) == LinkOutcome::kLinked) {
    if (fd_.CloseChecked()) return true;
    *err = errno;
    unlink(dest.c_str());
    Discard();
    return false;
  }
  if (name_.empty()) {
    // Named only for the instant before the rename, with the stop signals held meanwhile.
    held_ = std::make_unique<StopSignalsHeld>();
    std::string name = dir_ + "/.vz-copy-" + std::to_string(getpid());
    std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 2 && name_.empty(); ++attempt) {
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
      } else if (errno == EEXIST) {
        unlink(name.c_str());  // left by an earlier run with our process id
      } else {
        break;
      }
    }
    if (name_.empty()) {
      *err = errno;
      Discard();
      return false;
    }
  }
  if (!fd_.CloseChecked() || rename(name_.c_str(), dest.c_str()) != 0) {
    *err = errno;
    Discard();
    return false;
  }
  name_.clear();
  held_.reset();
  return true;
}

}  // namespace vz
