// The POSIX side of descriptor-relative file work: O_NOFOLLOW on every open, *at() calls on
// every name, and a walk of any depth that holds a bounded number of descriptors.
#include "os/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "os/fatal.h"

namespace vz {

namespace {

// The folders a walk keeps open below its root at most: a folder further up is closed and
// reached again through ".." from the one below it.
constexpr size_t kOpenLevels = 32;

// A folder is opened for reading its names, never through a link at its last component.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// st_mode mixes the file type with the permissions: 0100644 is a regular file with mode 0644.
// FIFOs, sockets and devices match no branch and keep the default kOther.
FileStatus StatusOf(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode)) {
    s.type = FileStatus::Type::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    s.type = FileStatus::Type::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    s.type = FileStatus::Type::kLink;
  }
  s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size, so a sparse file
  // can have a large size and few disk bytes: 8 blocks are 4096 bytes.
  s.disk_bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
  s.links = static_cast<std::uint64_t>(st.st_nlink);
  s.id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  s.owner = static_cast<unsigned>(st.st_uid);
  // The mask drops the type bits but keeps set-user-ID, set-group-ID and sticky along with the
  // nine permission bits.
  s.mode = static_cast<unsigned>(st.st_mode & 07777);
  // Seconds and nanoseconds become one number, so times compare with a single test: 2 s and 5 ns
  // give 2000000005.
  s.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctime_ns = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// Opens `name` relative to `dir_fd` and keeps it only when it is a regular file; one
// `to_read` is made blocking again.
// The open keeps O_NONBLOCK: it is what keeps it from waiting on a FIFO, and reads of a
// regular file never wait anyway.
Fd OpenRegularAt(int dir_fd, const char* name, FileStatus* st, int* err) {
  Fd fd(openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  int error = errno;
  if (!fd.valid()) FailIfExhausted(error, "opening " + std::string(name));
  if (fd.valid() && !(fd.Stat(st) && st->type == FileStatus::Type::kRegular)) {
    fd.Close();
    error = EINVAL;
  }
  if (!fd.valid()) {
    if (err != nullptr) *err = error;
    return fd;
  }
  return fd;
}

// A sub-folder of `dir_fd` opened for the walk with mode 0700. One that its mode keeps closed
// is reached through an O_PATH descriptor, so the mode changed is always that of the folder
// opened, never of whatever a link named like it points to.
int OpenSubForWalk(int dir_fd, const std::string& name) {
  int fd = openat(dir_fd, name.c_str(), kFolderFlags);
  if (fd >= 0) {
    fchmod(fd, S_IRWXU);
    return fd;
  }
  if (errno != EACCES) return -1;
  Fd path(openat(dir_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string self = "/proc/self/fd/" + std::to_string(path.get());
  if (!path.valid() || chmod(self.c_str(), S_IRWXU) != 0) return -1;
  return openat(path.get(), ".", kFolderFlags);
}

// Keeps the errno of the first part of a walk that failed.
void Note(int* err, int error) {
  if (*err == 0) *err = error != 0 ? error : EIO;
}

// The mount a descriptor is on, where the kernel says; 0 where it does not.
std::uint64_t MountOf(int fd) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &stx) != 0) return 0;
  return (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
}

// One folder on the way from the root of a walk to where it is: the folder (invalid while it
// is closed; the root is the caller's), what it is, to know it again when it is reopened, its
// names in order and the next one to visit.
struct Level {
  Dir dir;
  FileId id;
  std::uint64_t mount = 0;
  std::vector<std::string> names;
  size_t next = 0;
};

bool SortedNamesOf(const Dir& dir, std::vector<std::string>* names) {
  bool read =
      dir.ForEachEntry([&](std::string_view name, ListedType) { names->emplace_back(name); });
  std::sort(names->begin(), names->end());
  return read;
}

// Walks down by descriptor and back up by "..", each folder checked to be the one left, so
// the walk needs neither recursion nor a descriptor per level; the names of each folder on the
// way are kept, so none is read twice. A folder on another mount or device is visited but not
// entered: what is mounted there is no part of the tree, whoever mounted it.
class TreeWalk {
 public:
  TreeWalk(const Dir& root, const TreeVisitor& visit, int* err)
      : root_(root), visit_(visit), err_(err) {}

  bool Run() {
    FileStatus st;
    Level top;
    if (!root_.Stat(&st) || !SortedNamesOf(root_, &top.names)) {
      Note(err_, errno);
      return false;
    }
    top.id = st.id;
    top.mount = MountOf(root_.fd().get());
    path_.push_back(std::move(top));
    while (true) {
      Level& level = path_.back();
      if (level.next < level.names.size()) {
        Step(path_.size() - 1, level.names[level.next++]);
      } else if (path_.size() == 1 || !Up()) {
        return whole_;
      }
    }
  }

 private:
  const Dir& DirAt(size_t depth) const { return depth == 0 ? root_ : path_[depth].dir; }

  // Visits the entry `name` of the folder at `depth`, or goes down into it.
  void Step(size_t depth, const std::string& name) {
    const Dir& dir = DirAt(depth);
    FileStatus st;
    if (!dir.StatEntry(name, &st)) return;
    if (st.type != FileStatus::Type::kDirectory) {
      visit_(dir, name, st);
      return;
    }
    Level sub;
    sub.dir = Dir(Fd(OpenSubForWalk(dir.fd().get(), name)));
    FileStatus opened;
    const bool seen = sub.dir.valid() && sub.dir.Stat(&opened);
    if (!seen || !(opened.id == st.id)) {
      Note(err_, seen ? ESTALE : errno);
      whole_ = false;
      return;
    }
    sub.id = opened.id;
    sub.mount = MountOf(sub.dir.fd().get());
    if (opened.id.device != path_[depth].id.device || sub.mount != path_[depth].mount) {
      visit_(dir, name, st);
      return;
    }
    if (!SortedNamesOf(sub.dir, &sub.names)) {
      Note(err_, errno);
      whole_ = false;
      sub.names.clear();
    }
    path_.push_back(std::move(sub));
    if (path_.size() > kOpenLevels + 1) path_[path_.size() - 1 - kOpenLevels].dir = Dir();
  }

  // Leaves the deepest folder, all of it visited, and visits it as an entry of its parent,
  // which is reopened from it when it was closed. False when the parent is not the folder it
  // was (the tree was moved meanwhile): the walk ends there.
  bool Up() {
    size_t depth = path_.size() - 1;
    Level& parent = path_[depth - 1];
    if (depth - 1 > 0 && !parent.dir.valid()) {
      Dir up(Fd(openat(path_[depth].dir.fd().get(), "..", kFolderFlags)));
      FileStatus st;
      if (!up.valid() || !up.Stat(&st) || !(st.id == parent.id)) {
        Note(err_, up.valid() ? ESTALE : errno);
        whole_ = false;
        return false;
      }
      parent.dir = std::move(up);
    }
    path_.pop_back();
    const Dir& dir = DirAt(depth - 1);
    const std::string& name = parent.names[parent.next - 1];
    FileStatus st;
    if (dir.StatEntry(name, &st)) visit_(dir, name, st);
    return true;
  }

  const Dir& root_;
  const TreeVisitor& visit_;
  int* err_;
  std::vector<Level> path_;  // [0] stands for the root
  bool whole_ = true;
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes, int* err) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so ENOSPC is supplied.
      if (err != nullptr) *err = n < 0 ? errno : ENOSPC;
      return false;
    }
    // A write may take only part: after 4 of 10 bytes the loop goes on with the last 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and lose it.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

// Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
// nothing.
int Fd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Fd::CloseChecked() {
  int fd = Release();
  // On Linux the descriptor is gone even when close reports EINTR, so that counts as closed and is
  // not tried again: the number might already belong to another file.
  return fd >= 0 && (close(fd) == 0 || errno == EINTR);
}

bool StatOpenFile(int fd, FileStatus* st) {
  struct stat raw;
  if (fd < 0 || fstat(fd, &raw) != 0) return false;
  *st = StatusOf(raw);
  return true;
}

Fd Fd::Duplicate() const { return Fd(fcntl(fd_, F_DUPFD_CLOEXEC, 0)); }

bool Fd::Stat(FileStatus* st) const { return StatOpenFile(fd_, st); }

long Fd::Read(char* buffer, std::size_t n) const {
  for (;;) {
    ssize_t got = read(fd_, buffer, n);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

// pread leaves the file position alone, so these reads do not disturb Read. With 120 bytes in the
// file, 100 asked for at offset 50 give 70.
long Fd::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) const {
  long total = 0;
  while (n > 0) {
    ssize_t got = pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A failure discards the count so far, though part of `buffer` may already be filled.
    if (got < 0) return -1;
    if (got == 0) break;
    buffer += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<size_t>(got);
    total += got;
  }
  return total;
}

Fd OpenRegular(const std::string& path, FileStatus* st, int* err) {
  return OpenRegularAt(AT_FDCWD, path.c_str(), st, err);
}

unsigned EffectiveUser() { return static_cast<unsigned>(geteuid()); }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool MakeFolder(const std::string& path, unsigned mode) {
  return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool StatNoFollow(const std::string& path, FileStatus* st) {
  struct stat raw;
  if (lstat(path.c_str(), &raw) != 0) return false;
  *st = StatusOf(raw);
  return true;
}

long long CoarseClockNs() {
  // The coarse clock gives the time of the last kernel tick, so two calls close together may
  // return the same value.
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool StatFollow(const std::string& path, FileStatus* st) {
  struct stat raw;
  if (stat(path.c_str(), &raw) != 0) return false;
  *st = StatusOf(raw);
  return true;
}

Dir Dir::Open(const std::string& path) {
  Fd fd(open(path.c_str(), kFolderFlags));
  if (!fd.valid()) FailIfExhausted(errno, "opening the folder " + path);
  return Dir(std::move(fd));
}

Dir Dir::Open(const std::string& path, int* err) {
  Fd fd(open(path.c_str(), kFolderFlags));
  *err = fd.valid() ? 0 : errno;
  return Dir(std::move(fd));
}

Dir Dir::OpenForLookup(const std::string& path) {
  // O_PATH needs no read permission on the folder itself, but such a descriptor cannot be used to
  // list it.
  return Dir(Fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

Dir Dir::OpenToList(const std::string& path) {
  return Dir(Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

bool Dir::StatEntry(const std::string& name, FileStatus* st) const {
  struct stat raw;
  if (fstatat(fd_.get(), name.c_str(), &raw, AT_SYMLINK_NOFOLLOW) != 0) return false;
  *st = StatusOf(raw);
  return true;
}

bool Dir::EntryIs(const std::string& name, const Dir& folder) const {
  FileStatus named, held;
  return StatEntry(name, &named) && folder.Stat(&held) && named.id == held.id;
}

std::vector<std::string> Dir::SortedNames() const {
  std::vector<std::string> names;
  if (!ForEachEntry([&](std::string_view name, ListedType) { names.emplace_back(name); })) {
    // Other failures do not throw and give an empty list, as an empty folder does.
    FailIfExhausted(errno, "reading a folder");
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Where a record of getdents64 holds the position after it, its length, type and name
// (after the inode number, 8 bytes); the system headers give no type for it.
constexpr size_t kRecordNext = 8, kRecordLength = 16, kRecordType = 18, kRecordName = 19;

ListedType TypeListed(unsigned char d_type) {
  switch (d_type) {
    case DT_UNKNOWN:
      return std::nullopt;
    case DT_REG:
      return FileStatus::Type::kRegular;
    case DT_DIR:
      return FileStatus::Type::kDirectory;
    case DT_LNK:
      return FileStatus::Type::kLink;
    default:
      return FileStatus::Type::kOther;
  }
}

// Calls `visit` with each record of one buffer (`whole`: of every buffer up to the end) of
// the folder read from `at` (`seek`: the descriptor is elsewhere), and where the record is:
// the position after the one before it. The records are read straight from the descriptor:
// no duplicate descriptor and no stream to set up for a listing of a few names.
bool VisitRecords(
    int fd, std::uint64_t at, bool seek, bool whole,
    const std::function<void(std::string_view, unsigned char, std::uint64_t)>& visit) {
  if (seek && lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return false;
  alignas(8) char buffer[32768];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer, whole ? sizeof buffer : size_t{1024});
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (long next = 0; next < n;) {
      const char* record = buffer + next;
      unsigned short length;
      std::memcpy(&length, record + kRecordLength, sizeof length);
      next += length;
      std::string_view name(record + kRecordName);
      if (name != "." && name != "..") {
        visit(name, static_cast<unsigned char>(record[kRecordType]), at);
      }
      std::memcpy(&at, record + kRecordNext, sizeof at);
    }
    if (!whole) return true;
  }
}

}  // namespace

bool Dir::ForEachEntry(
    const std::function<void(std::string_view name, ListedType type)>& visit) const {
  // A reading before this one left the position elsewhere.
  const bool seek = std::exchange(listed_, true);
  return VisitRecords(
      fd_.get(), 0, seek, true,
      [&](std::string_view name, unsigned char type, auto) { visit(name, TypeListed(type)); });
}

bool Dir::ForEachEntryAt(
    const std::function<void(std::string_view name, ListedAt at)>& visit) const {
  const bool seek = std::exchange(listed_, true);
  return VisitRecords(fd_.get(), 0, seek, true,
                      [&](std::string_view name, unsigned char, ListedAt at) { visit(name, at); });
}

bool Dir::EntryAt(ListedAt at, std::string* name) const {
  name->clear();
  listed_ = true;
  return VisitRecords(fd_.get(), at, true, false, [&](std::string_view found, unsigned char, auto) {
    if (name->empty()) name->assign(found);
  });
}

Dir Dir::Sub(const std::string& name) const {
  Fd fd(openat(fd_.get(), name.c_str(), kFolderFlags));
  if (!fd.valid()) FailIfExhausted(errno, "opening the folder " + name);
  return Dir(std::move(fd));
}

Dir Dir::SubToEmpty(const std::string& name) const {
  return Dir(Fd(OpenSubForWalk(fd_.get(), name)));
}

bool Dir::Enter() const { return fchdir(fd_.get()) == 0; }

// AT_EACCESS checks the effective user, not the real one. Adding an entry needs both write and
// search permission.
bool Dir::MayCreate() const { return faccessat(fd_.get(), ".", W_OK | X_OK, AT_EACCESS) == 0; }

Fd Dir::OpenRegularEntry(const std::string& name, FileStatus* st) const {
  return OpenRegularAt(fd_.get(), name.c_str(), st, nullptr);
}

Fd Dir::CreateFile(const std::string& name, unsigned mode) const {
  // The umask still applies to a new file: mode 0666 under umask 022 gives 0644. An existing file
  // keeps its mode.
  return Fd(openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode)));
}

Fd Dir::CreateUnnamed(int* err) const {
  Fd file(openat(fd_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
      std::string name = "VZ" + std::to_string(getpid()) + "." + std::to_string(attempt);
      file = Fd(openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
      if (file.valid()) unlinkat(fd_.get(), name.c_str(), 0);
      if (!file.valid() && errno != EEXIST) break;
    }
  }
  if (!file.valid()) *err = errno;
  return file;
}

bool Dir::Move(const std::string& name, const Dir& to, const std::string& to_name) const {
  // A rename cannot cross file systems; that returns false with EXDEV and moves nothing.
  return renameat(fd_.get(), name.c_str(), to.fd_.get(), to_name.c_str()) == 0;
}

bool Dir::Remove(const std::string& name, bool folder) const {
  return unlinkat(fd_.get(), name.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

bool WalkTree(const Dir& root, const TreeVisitor& visit, int* err) {
  int ignored = 0;
  if (err == nullptr) err = &ignored;
  *err = root.valid() ? 0 : EBADF;
  return root.valid() && TreeWalk(root, visit, err).Run();
}

}  // namespace vz
