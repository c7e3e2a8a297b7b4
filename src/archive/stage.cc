// Walking a folder that a hostile tool filled: every step is relative to an open folder
// descriptor and opened with O_NOFOLLOW, so no link, however placed, leads the walk elsewhere.
#include "archive/stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace vz {
namespace {

// Deeper trees are not walked; each level holds one descriptor open.
constexpr int kMaxDepth = 200;

// Calls `visit` for every entry below the folder `dir_fd`, children before their folder.
using Visitor = std::function<void(int dir_fd, const std::string& name, const struct stat& st)>;

std::vector<std::string> SortedNames(int dir_fd) {
  std::vector<std::string> names;
  int fd = dup(dir_fd);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return names;
  }
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool Walk(int dir_fd, int depth, const Visitor& visit) {
  bool whole = true;
  for (const std::string& name : SortedNames(dir_fd)) {
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A tool may restore a folder's mode as 000 or read-only; we need to list and empty it.
      fchmodat(dir_fd, name.c_str(), S_IRWXU, 0);
      int sub = depth < kMaxDepth
                    ? openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                    : -1;
      if (sub < 0) {
        whole = false;
        continue;
      }
      whole = Walk(sub, depth + 1, visit) && whole;
      close(sub);
    }
    visit(dir_fd, name, st);
  }
  return whole;
}

bool WalkPath(const std::string& path, const Visitor& visit) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = Walk(fd, 0, visit);
  close(fd);
  return whole;
}

// Whether the entry is still the plain, private, non-empty file that lstat saw.
bool IsPlainFile(int dir_fd, const std::string& name, const struct stat& seen,
                 std::uint64_t max_bytes) {
  if (!S_ISREG(seen.st_mode) || seen.st_size <= 0 || seen.st_nlink != 1) return false;
  if (static_cast<std::uint64_t>(seen.st_size) >= max_bytes) return false;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == seen.st_ino &&
              st.st_dev == seen.st_dev;
  close(fd);
  return same;
}

}  // namespace

std::optional<std::string> MakeStagingDir(const std::string& parent, std::string* err) {
  std::string path = parent + "/.vz-stage-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) {
    *err = "cannot make a folder in " + parent + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return path;
}

int MoveFilesFlat(const std::string& stage, const std::string& dest, std::uint64_t max_bytes) {
  int dest_fd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dest_fd < 0) return 0;
  int moved = 0;
  WalkPath(stage, [&](int dir_fd, const std::string& name, const struct stat& st) {
    if (IsPlainFile(dir_fd, name, st, max_bytes) &&
        renameat(dir_fd, name.c_str(), dest_fd, name.c_str()) == 0) {
      ++moved;
    }
  });
  close(dest_fd);
  return moved;
}

bool RemoveTree(const std::string& path) {
  // The files were mostly moved out already: an empty folder needs no second reading.
  if (rmdir(path.c_str()) == 0) return true;
  bool removed_all = true;
  bool whole = WalkPath(path, [&](int dir_fd, const std::string& name, const struct stat& st) {
    int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(dir_fd, name.c_str(), flags) != 0) removed_all = false;
  });
  return whole && removed_all && rmdir(path.c_str()) == 0;
}

std::uint64_t TreeBytes(const std::string& path) {
  std::uint64_t bytes = 0;
  WalkPath(path, [&](int, const std::string&, const struct stat& st) {
    bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
  });
  return bytes;
}

}  // namespace vz
