// Files and folders that others may change between two system calls are checked and used
// through one open descriptor: what was checked is what is read, moved or removed.
#ifndef VZ_OS_DESCRIPTORS_H_
#define VZ_OS_DESCRIPTORS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/files.h"

namespace vz {

// What fstat or lstat says of a file, in the terms the program decides on.
struct FileStatus {
  enum class Type { kRegular, kDirectory, kLink, kOther };
  Type type = Type::kOther;
  std::uint64_t size = 0;
  std::uint64_t disk_bytes = 0;  // space taken on disk
  std::uint64_t links = 0;
  FileId id;
  unsigned owner = 0;
  unsigned mode = 0;       // permission bits
  long long mtime_ns = 0;  // last change of the contents
  long long ctime_ns = 0;  // last change of the contents or the status, set by the kernel only
  FileStamp Stamp() const { return {id, size, mtime_ns, ctime_ns}; }
};

// Why a file with more than one name is not read for a description: the other name may be
// another user's file, which the public listing would then show.
inline constexpr const char* kHardLinkedReason = "a hard-linked file that others may not read";

// Whether a file, as its open descriptor's status says, is refused for kHardLinkedReason: it
// has another name and other users may not read it. A file every user may read leaks nothing
// whatever its names.
inline bool IsPrivateHardLink(const FileStatus& st) { return st.links != 1 && (st.mode & 04) == 0; }

// Writes all of `bytes` to `fd`, again after an interruption; false with the errno in `err`
// (ENOSPC for a write that took nothing).
bool WriteAll(int fd, std::string_view bytes, int* err);

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Close();
  // Closes and tells whether the close reported no failure (a write may fail only then).
  bool CloseChecked();
  // A second descriptor of the same open file, closed on exec; invalid with errno set
  // where none is left.
  Fd Duplicate() const;
  bool Stat(FileStatus* st) const;
  // Up to `n` bytes from the file position: the count, 0 at the end, -1 with errno set.
  long Read(char* buffer, std::size_t n) const;
  // Up to `n` bytes at `offset`, fewer only where the file ends; -1 on a failure.
  long ReadAt(std::uint64_t offset, char* buffer, std::size_t n) const;
  // Exactly `n` bytes at `offset`; false where the file ends first or on a failure.
  bool ReadExactlyAt(std::uint64_t offset, char* buffer, std::size_t n) const {
    return ReadAt(offset, buffer, n) == static_cast<long>(n);
  }

 private:
  int fd_ = -1;
};

// The status of an open descriptor; false with errno set.
bool StatOpenFile(int fd, FileStatus* st);

// Opens `path` for reading when, as opened, it is a regular file: never through a symbolic
// link at its last component and never waiting on a FIFO or a device. `st` receives its
// status. Invalid with `err` set (EINVAL for a file that is not regular) otherwise.
Fd OpenRegular(const std::string& path, FileStatus* st, int* err = nullptr);

// The user the process acts as, whose files it may trust.
unsigned EffectiveUser();

// Removes the empty folder `path`; false when it could not.
bool RemoveFolder(const std::string& path);

// Creates the folder `path` with the permission bits `mode`; false when it could not.
bool MakeFolder(const std::string& path, unsigned mode);

// Makes `path` the current directory; false when it could not.
bool ChangeDirectory(const std::string& path);

// The status of what `path` names itself (a link is a link); false when there is nothing.
bool StatNoFollow(const std::string& path, FileStatus* st);

// The wall clock in nanoseconds, as coarse as the clock that stamps file times.
long long CoarseClockNs();

// The status of what `path` leads to, through links; false with errno set when nothing.
bool StatFollow(const std::string& path, FileStatus* st);

// An entry's kind as its folder lists it; nullopt where the file system does not say.
using ListedType = std::optional<FileStatus::Type>;

// A folder held open: every name below is looked up in it, never through a path again.
class Dir {
 public:
  Dir() = default;
  explicit Dir(Fd fd) : fd_(std::move(fd)) {}
  // The folder `path` names, not through a symbolic link at its last component.
  static Dir Open(const std::string& path);
  // The same, never throwing: invalid with the errno in `err`, running out of descriptors too.
  static Dir Open(const std::string& path, int* err);
  // The same for a folder that may not be listed: only names looked up in it work.
  static Dir OpenForLookup(const std::string& path);
  // The folder `path` leads to, through links, for listing its names; invalid with errno set.
  static Dir OpenToList(const std::string& path);

  bool valid() const { return fd_.valid(); }
  const Fd& fd() const { return fd_; }
  bool Stat(FileStatus* st) const { return fd_.Stat(st); }
  // The entry's own status (a link is a link); false when there is none.
  bool StatEntry(const std::string& name, FileStatus* st) const;
  // True when the entry `name`, not followed through a link, is the folder `folder` itself
  // (the same device and inode): whether a name still leads to a folder held open.
  bool EntryIs(const std::string& name, const Dir& folder) const;
  // The entries' names but "." and "..", sorted in byte order.
  std::vector<std::string> SortedNames() const;
  // Calls `visit` for each entry but "." and ".." in the folder's own order; false with errno
  // set when the folder cannot be read.
  bool ForEachEntry(const std::function<void(std::string_view name, ListedType type)>& visit) const;
  // Where an entry is among the folder's entries: it is there while the folder is unchanged.
  using ListedAt = std::uint64_t;
  // As ForEachEntry, with where each entry is.
  bool ForEachEntryAt(const std::function<void(std::string_view name, ListedAt at)>& visit) const;
  // The name of the entry `at` a reading of this folder gave, read on its own; empty where
  // nothing is listed there. False with errno set when the folder cannot be read.
  bool EntryAt(ListedAt at, std::string* name) const;
  // A sub-folder that is a folder itself, not a link to one; errno says why not.
  Dir Sub(const std::string& name) const;
  // The same, given to its owner in full (mode 0700) first, to be emptied as WalkTree does;
  // never throws.
  Dir SubToEmpty(const std::string& name) const;
  // Makes this folder the current directory; false with errno set.
  bool Enter() const;
  // True when this process may create entries here; false with errno set (e.g. EACCES,
  // EROFS).
  bool MayCreate() const;
  // As OpenRegular, for an entry of this folder.
  Fd OpenRegularEntry(const std::string& name, FileStatus* st) const;
  // Creates or empties a file for writing, never through a symbolic link; new files get
  // `mode`. Invalid on a failure, errno set.
  Fd CreateFile(const std::string& name, unsigned mode) const;
  // A new file here with no name (mode 0600), open for reading and writing, so that nothing
  // of it stays after its descriptor closes, a kill included; where the file system cannot
  // make one, a named one removed at once. Invalid with the errno in `err`.
  Fd CreateUnnamed(int* err) const;
  // Renames an entry into `to` under `to_name`, replacing what had that name.
  bool Move(const std::string& name, const Dir& to, const std::string& to_name) const;
  // Removes an entry: a folder (empty) when `folder`, else a file or link.
  bool Remove(const std::string& name, bool folder) const;

 private:
  Fd fd_;
  mutable bool listed_ = false;  // the position is no longer at the start
};

// Calls `visit` for every entry below `root`, children before their folder and each folder's
// entries in name order, with the entry's own status. Links are never followed, and a folder
// is given to its owner in full (mode 0700) first, since a tool may have left it as 000 or
// read-only and the walk must list and empty it. A tree of any depth is walked with a few
// descriptors; a folder on another mount is visited but not entered. False when a part could not
// be walked, with the errno of the first such part in `err` (when given). The walk itself
// never throws: a caller for whom running out of descriptors is fatal says so from `err`.
using TreeVisitor =
    std::function<void(const Dir& dir, const std::string& name, const FileStatus& st)>;
bool WalkTree(const Dir& root, const TreeVisitor& visit, int* err = nullptr);

}  // namespace vz

#endif  // VZ_OS_DESCRIPTORS_H_
