// POSIX side of the sequential files. Buffers are large enough that passing a listing
// through costs about what copying it does.
#include "os/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/lock.h"

namespace vz {

namespace {
constexpr size_t kBufferSize = 1 << 16;

FileId IdOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}
}  // namespace

bool StatId(const std::string& host_path, FileId* id) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  *id = IdOf(st);
  return true;
}

bool IsRealDirectory(const std::string& host_path, FileId* id) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *id = IdOf(st);
  return true;
}

std::optional<std::string> RealPath(const std::string& host_path) {
  char resolved[PATH_MAX];
  if (realpath(host_path.empty() ? "." : host_path.c_str(), resolved) == nullptr) {
    return std::nullopt;
  }
  return std::string(resolved);
}

std::string CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) == nullptr ? std::string(".") : std::string(cwd);
}

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string AbsolutePath(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  return CurrentDirectory() + "/" + host_path;
}

// Root may take what the file system keeps back from other users.
std::optional<Room> RoomOn(const std::string& host_path) {
  struct statvfs fs;
  if (statvfs(host_path.c_str(), &fs) != 0) return std::nullopt;
  bool root = geteuid() == 0;
  Room room;
  room.bytes = static_cast<std::uint64_t>(root ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
  room.files = fs.f_files == 0 ? UINT64_MAX : (root ? fs.f_ffree : fs.f_favail);
  return room;
}

bool RemoveFile(const std::string& host_path) { return unlink(host_path.c_str()) == 0; }

bool InputFile::Open(const std::string& host_path, std::string display, int* err, Links links) {
  Close();
  int fd = open(host_path.c_str(),
                O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) FailIfExhausted(errno, "opening " + display);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (err != nullptr) *err = fd < 0 ? errno : EISDIR;
    if (fd >= 0) close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, 0);  // O_NONBLOCK was the only status flag set
  fd_ = fd;
  open_ = true;
  display_ = std::move(display);
  buffer_.resize(buffer_bytes_);
  data_ = buffer_.data();
  pos_ = end_ = 0;
  read_ = false;
  return true;
}

void InputFile::OpenHeld(std::shared_ptr<const void> keep, std::string_view bytes,
                         std::string display) {
  Close();
  open_ = true;
  held_ = std::move(keep);
  held_size_ = bytes.size();
  display_ = std::move(display);
  data_ = bytes.data();
  end_ = bytes.size();
  read_ = false;
}

void InputFile::OpenHeld(std::shared_ptr<const void> keep, int fd, std::uint64_t size,
                         std::string display) {
  Close();
  open_ = true;
  held_ = std::move(keep);
  held_fd_ = fd;
  held_size_ = size;
  display_ = std::move(display);
  buffer_.resize(buffer_bytes_);
  data_ = buffer_.data();
  read_ = false;
}

bool InputFile::OpenAgain(const InputFile& other) {
  int err = 0;
  if (other.fd_ < 0 || !Open("/proc/self/fd/" + std::to_string(other.fd_), other.display_, &err) ||
      id() != other.id()) {
    Close();
    return false;
  }
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  open_ = false;
  held_.reset();
  held_fd_ = -1;
  held_offset_ = held_size_ = 0;
  data_ = nullptr;
  pos_ = end_ = 0;
}

FileId InputFile::id() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? IdOf(st) : FileId{};
}

unsigned InputFile::mode() const {
  if (held_) return 0600;
  struct stat st;
  return fstat(fd_, &st) == 0 ? (st.st_mode & 07777) : 0600;
}

unsigned long long InputFile::size() const {
  if (held_) return held_size_;
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

bool InputFile::Refill() {
  if (held_ && held_fd_ < 0) return false;  // bytes in memory: all were there from the start
  pos_ = end_ = 0;
  if (held_fd_ >= 0) {
    read_ = true;
    std::uint64_t left = held_size_ - held_offset_;
    size_t want = static_cast<size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    for (;;) {
      ssize_t n = want == 0 ? 0 : pread(held_fd_, buffer_.data(), want, held_offset_);
      if (n >= 0) {
        end_ = static_cast<size_t>(n);
        held_offset_ += end_;
        return n > 0;
      }
      if (errno != EINTR) FailErrno(errno, "reading " + display_);
    }
  }
  if (fd_ < 0) return false;
  read_ = true;
  for (;;) {
    ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n >= 0) {
      end_ = static_cast<size_t>(n);
      return n > 0;
    }
    if (errno != EINTR) FailErrno(errno, "reading " + display_);
  }
}

namespace {

// Removes what holds `name` in the folder `dir` so that a new file can be made there: a file
// or link, never a folder. A regular file that another process holds locked is left as it is
// (EWOULDBLOCK). False with errno set; a name that holds nothing is no failure.
bool ClearName(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) {
    Fd old(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (old.valid() && fstat(old.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
        flock(old.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      return false;
    }
  }
  return unlinkat(dir, name, 0) == 0 || errno == ENOENT;
}

}  // namespace

bool OutputFile::Create(const std::string& host_path, unsigned mode, std::string display, int* err,
                        HeldLock* lock) {
  size_t slash = host_path.rfind('/');
  std::string folder = DirectoryOf(host_path);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int fd = -1;
  if (dir.valid() && ClearName(dir.get(), name.c_str())) {
    fd = openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
  }
  int error = errno;
  if (fd < 0) FailIfExhausted(error, "opening " + display);
  if (fd >= 0 && lock != nullptr && lock->Take(fd) == HeldLock::Outcome::kBusy) {
    error = EWOULDBLOCK;  // another run made it between our two steps: it is theirs
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (err != nullptr) *err = error;
    return false;
  }
  fd_ = fd;
  display_ = std::move(display);
  buffer_.reserve(kBufferSize);
  return true;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
}

void OutputFile::Write(std::string_view bytes) {
  // A large piece goes out as it is, together with what the buffer holds, without a copy.
  if (bytes.size() >= kBufferSize / 4) {
    WriteOut(buffer_, bytes);
    buffer_.clear();
    return;
  }
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  buffer_.append(bytes);
}

void OutputFile::WriteOut(std::string_view first, std::string_view second) {
  while (!first.empty() || !second.empty()) {
    struct iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                             {const_cast<char*>(second.data()), second.size()}};
    ssize_t n = writev(fd_, parts, 2);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno(n < 0 ? errno : ENOSPC, "writing " + display_);
    size_t done = static_cast<size_t>(n), from_first = std::min(done, first.size());
    first.remove_prefix(from_first);
    second.remove_prefix(done - from_first);
  }
}

void OutputFile::Flush() {
  WriteOut(buffer_);
  buffer_.clear();
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  Flush();
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) FailErrno(errno, "writing " + display_);
}

}  // namespace vz
