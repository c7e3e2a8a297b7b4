// The copy behind COPY. The new bytes go to a sibling file first and are renamed into place
// only when whole, so a full disk or a kill half-way never loses the file being replaced
// (the listing, at completion).
#include "dos/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/replace.h"

namespace vz {

namespace {

// Moves the bytes inside the kernel as far as it will: a listing or a candidate text of
// many megabytes then never passes through a buffer of ours. Where the kernel cannot copy
// between the two files, the read loop after it does the work from where this stopped.
bool KernelCopy(int in, int out) {
  for (;;) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) return true;
    return errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
  }
}

// Appends what is left of the open file `in`, from its position on, to `out`.
bool AppendOpen(int in, int out) {
  bool ok = KernelCopy(in, out);
  std::vector<char> buffer(1 << 16);
  while (ok) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)), &errno);
  }
  return ok;
}

// Appends the regular file `source` (never through a link) to `out`.
bool AppendFile(const std::string& source, int out, struct stat* st) {
  int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) FailIfExhausted(errno, "copying " + source);
  if (in < 0) return false;
  bool ok = fstat(in, st) == 0 && S_ISREG(st->st_mode);
  if (!ok) errno = EINVAL;
  ok = ok && AppendOpen(in, out);
  int saved = errno;
  close(in);
  errno = saved;
  return ok;
}

// The replaced file keeps its owner and permission bits, so the BBS software can still
// write its listing after a run made by root.
void TakeOverAttributes(int fd, const std::string& dest, const struct stat& first_source) {
  struct stat old;
  if (lstat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Only root can give a file away; anyone else keeps the copy as their own.
    [[maybe_unused]] int given = fchown(fd, old.st_uid, old.st_gid);
    fchmod(fd, old.st_mode & 07777);
    return;
  }
  fchmod(fd, first_source.st_mode & 0777);
}

// A scratch copy of one file may share the file instead: nothing in the work directory is
// ever written in place (every copy lands by rename), so the link reads exactly as a copy,
// and a large candidate text costs no copying. Fails across file systems and where the
// kernel refuses links to others' files; the caller copies then.
bool LinkInstead(const std::string& source, const std::string& dir, const std::string& dest) {
  std::string temp = dir + "/.vz-link-" + std::to_string(getpid());
  unlink(temp.c_str());
  if (link(source.c_str(), temp.c_str()) != 0) return false;
  if (rename(temp.c_str(), dest.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// Where the new bytes are gathered: a file with no name where the file system allows it, so
// a run killed while copying leaves nothing beside the destination; else a named sibling.
struct Staging {
  int fd = -1;
  std::string name;  // empty while the file has no name
};

Staging OpenStaging(const std::string& dir) {
  if (access("/proc/self/fd", X_OK) == 0) {
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) return {fd, ""};
  }
  std::string name = dir + "/.vz-copy-XXXXXX";
  int fd = mkstemp(name.data());
  return {fd, fd >= 0 ? name : ""};
}

// Gives a whole unnamed file its sibling name, right before it is renamed into place.
bool NameStaging(Staging* staging, const std::string& dir) {
  if (!staging->name.empty()) return true;
  std::string name = dir + "/.vz-copy-" + std::to_string(getpid());
  std::string self = "/proc/self/fd/" + std::to_string(staging->fd);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      staging->name = name;
      return true;
    }
    if (errno != EEXIST) return false;
    unlink(name.c_str());  // left by an earlier run with our process id, killed right here
  }
  return false;
}

// Gathers the new bytes from `fill` in a staging file beside `dest` and renames it onto `dest`.
bool StageAndReplace(const std::string& dest, const std::string& dir, bool durable,
                     const std::function<bool(int out, struct stat* first)>& fill,
                     std::string* err) {
  Staging staging = OpenStaging(dir);
  if (staging.fd < 0) FailIfExhausted(errno, "copying to " + dest);
  if (staging.fd < 0) {
    *err = ErrnoWording(errno);
    return false;
  }
  struct stat first = {};
  bool ok = fill(staging.fd, &first);
  if (ok) TakeOverAttributes(staging.fd, dest, first);
  if (ok && durable) ok = fsync(staging.fd) == 0;
  if (ok) ok = NameStaging(&staging, dir);
  int error = ok ? 0 : errno;
  if (close(staging.fd) != 0 && ok) ok = false, error = errno;
  if (ok && rename(staging.name.c_str(), dest.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    if (!staging.name.empty()) unlink(staging.name.c_str());
    *err = ErrnoWording(error);
    return false;
  }
  if (durable) SyncFolderOf(dest);
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest, bool durable,
               std::string* err) {
  std::string dir = DirectoryOf(dest);
  if (!durable && sources.size() == 1 && LinkInstead(sources[0], dir, dest)) return true;
  return StageAndReplace(
      dest, dir, durable,
      [&](int out, struct stat* first) {
        struct stat st;
        for (size_t i = 0; i < sources.size(); ++i) {
          if (!AppendFile(sources[i], out, i == 0 ? first : &st)) return false;
        }
        return true;
      },
      err);
}

bool CopyOpenFile(int fd, const std::string& dest, std::string* err) {
  return StageAndReplace(
      dest, DirectoryOf(dest), true,
      [fd](int out, struct stat* first) {
        return fstat(fd, first) == 0 && lseek(fd, 0, SEEK_SET) == 0 && AppendOpen(fd, out);
      },
      err);
}

}  // namespace vz
