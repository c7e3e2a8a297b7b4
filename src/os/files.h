// Buffered sequential files: the listing read in, the temporary listing written out, the
// description file read byte by byte. A failure to read or write is not expected by any
// step, so it is thrown as a FatalError naming the file.
#ifndef VZ_OS_FILES_H_
#define VZ_OS_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

class HeldLock;

// The most the run takes of any one file: an extracted member, a text copied into the work
// directory, a description file read. A floppy-era archive holds nothing near it, while a
// few KB of zeros can expand to any size.
inline constexpr std::uint64_t kMaxMemberBytes = 256ULL << 20;

// Identity of an open file or a path, to tell whether two names are one file.
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};

// A file as seen at one moment: a later stamp equal to it is the very same file, unchanged.
struct FileStamp {
  FileId id;
  std::uint64_t size = 0;
  long long mtime_ns = 0;  // last change of the contents, which the file's owner may set back
  long long ctime_ns = 0;  // last change of the contents or the status, set by the kernel only
  bool operator==(const FileStamp&) const = default;
};

class InputFile {
 public:
  InputFile() = default;
  // Reads in pieces of `buffer_bytes`: a file read whole, such as the listing, takes fewer
  // and larger ones.
  explicit InputFile(size_t buffer_bytes) : buffer_bytes_(buffer_bytes) {}
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Whether the last component of the path may be a symbolic link.
  enum class Links { kFollow, kRefuse };

  // Opens a regular file for reading; `display` names it in error reports. On failure
  // `err`, when given, receives the errno (EISDIR for a file that is not regular, ELOOP for
  // a refused link).
  bool Open(const std::string& host_path, std::string display, int* err = nullptr,
            Links links = Links::kFollow);
  // Opens the file that `other` has open once more, with a position of its own (by
  // /proc: whatever has become of its name); false when it cannot.
  bool OpenAgain(const InputFile& other);
  // Opens bytes that another part of the run holds, `keep` keeping them alive while they are
  // open: `bytes` in memory, or the first `size` bytes of the open file `fd`, read at
  // offsets of its own so that others may read that file too.
  void OpenHeld(std::shared_ptr<const void> keep, std::string_view bytes, std::string display);
  void OpenHeld(std::shared_ptr<const void> keep, int fd, std::uint64_t size, std::string display);
  void Close();
  FileId id() const;
  unsigned mode() const;            // permission bits
  unsigned long long size() const;  // bytes, as the file is now
  int fd() const { return fd_; }
  // Open, and nothing read from it since it was opened.
  bool fresh() const { return open_ && !read_; }

  // The bytes buffered and not yet taken; empty only at the end of the file.
  std::string_view Available() {
    if (pos_ == end_) Refill();
    return {data_ + pos_, end_ - pos_};
  }
  void Advance(size_t n) {
    pos_ += n;
    read_ = true;
  }

 private:
  bool Refill();

  int fd_ = -1;        // owned
  bool open_ = false;  // the file, or the held bytes
  std::string display_;
  size_t buffer_bytes_ = size_t{1} << 16;
  std::vector<char> buffer_;
  const char* data_ = nullptr;  // the buffer, or the held bytes in memory
  size_t pos_ = 0;
  size_t end_ = 0;
  bool read_ = false;
  // Held bytes: what keeps them alive, and for a held file its descriptor, the next offset
  // and its end.
  std::shared_ptr<const void> held_;
  int held_fd_ = -1;
  std::uint64_t held_offset_ = 0;
  std::uint64_t held_size_ = 0;
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new file with `mode`: whatever file or link held the name is unlinked first
  // (through the folder opened once), so no one else's inode and no second link of another
  // file is ever written; a folder there is a failure. On failure `err`, when given, receives
  // the errno. A file there that another process holds locked is left as it was
  // (EWOULDBLOCK); with `lock`, the new file is locked.
  bool Create(const std::string& host_path, unsigned mode, std::string display, int* err = nullptr,
              HeldLock* lock = nullptr);
  void Write(std::string_view bytes);
  // Flushes and closes; a failure to flush is fatal, so nothing is silently lost.
  void Close();
  int fd() const { return fd_; }

 private:
  void Flush();
  // Writes `first` and then `second` with as few calls as the system allows.
  void WriteOut(std::string_view first, std::string_view second = {});

  int fd_ = -1;
  std::string display_;
  std::string buffer_;
};

// Identity of the file a host path names, following links; false when there is none.
bool StatId(const std::string& host_path, FileId* id);

// True when `host_path` is a directory itself, not a link to one.
bool IsRealDirectory(const std::string& host_path, FileId* id);

// The absolute host path `host_path` names, every link resolved; nullopt when it names nothing.
std::optional<std::string> RealPath(const std::string& host_path);

// The process's current directory as a host path ("." if it cannot be named).
std::string CurrentDirectory();

// The folder part of `host_path`, cut at its last '/': "/" for a name in the root, "." for a
// name without a folder.
std::string DirectoryOf(const std::string& host_path);

// `host_path` as an absolute path: as it is when it begins with '/', else from the current
// directory.
std::string AbsolutePath(const std::string& host_path);

// What the file system holding `host_path` can still take from this process: bytes, and
// files where it counts them (else as many as a 64-bit count holds). nullopt when it does
// not say.
struct Room {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};
std::optional<Room> RoomOn(const std::string& host_path);

// Removes a file or link; false when it could not.
bool RemoveFile(const std::string& host_path);

}  // namespace vz

#endif  // VZ_OS_FILES_H_
