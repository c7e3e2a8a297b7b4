// The copy behind COPY. The new bytes go to a sibling file first and are renamed into place
// only when whole, so a full disk or a kill half-way never loses the destination. Every
// source is checked on the descriptor that is then read: a name swapped for a link to
// another file between a check and a use would otherwise be read in its place.
#include "dos/copy.h"

#include <cerrno>
#include <functional>

#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/pending_file.h"
#include "os/replace.h"

namespace vz {

namespace {

bool Fail(int error, std::string* err) {
  *err = ErrnoWording(error);
  return false;
}

// Gathers the new bytes in a pending file beside `dest`, flushes them and renames the file
// onto `dest`. `fill` appends the sources and gives the first one's permission bits, for a
// new `dest`; it says why it failed in `error`.
using Fill = std::function<bool(PendingFile& pending, unsigned* first_mode, int* error)>;
bool StageAndReplace(const std::string& dest, const Fill& fill, std::string* err) {
  int error = 0;
  // The listing's own copy, whose failure its caller tells; running out of descriptors or
  // memory is the run's.
  auto failed = [&] {
    FailIfExhausted(error, "copying to " + dest);
    return Fail(error, err);
  };
  PendingFile pending;
  if (!pending.Open(DirectoryOf(dest), &error)) return failed();
  unsigned first_mode = 0600;
  if (!fill(pending, &first_mode, &error)) return failed();
  pending.TakeAttributes(dest, first_mode);
  if (!pending.Sync(&error)) return Fail(error, err);
  if (!pending.Place(dest, &error)) return failed();
  SyncFolderOf(dest);
  return true;
}

}  // namespace

bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest, std::string* err) {
  if (sources.empty()) return Fail(ENOENT, err);
  int error = 0;
  FileStatus first;
  Fd source = OpenRegular(sources[0], &first, &error);
  if (!source.valid()) {
    FailIfExhausted(error, "copying " + sources[0]);
    return Fail(error, err);
  }
  FileId existing;
  if (sources.size() == 1 && StatId(dest, &existing) && existing == first.id) return true;
  return StageAndReplace(
      dest,
      [&](PendingFile& pending, unsigned* first_mode, int* error) {
        *first_mode = first.mode;
        for (size_t i = 0; i < sources.size(); ++i) {
          FileStatus st;
          // Each source is opened when its turn comes, so a wildcard of many files holds
          // one descriptor at a time.
          if (i > 0) source = OpenRegular(sources[i], &st, error);
          if (!source.valid()) {
            FailIfExhausted(*error, "copying " + sources[i]);
            return false;
          }
          if (!pending.Append(source.get(), 0, nullptr, error)) return false;
        }
        return true;
      },
      err);
}

bool CopyOpenFile(int fd, const std::string& dest, std::string* err) {
  return StageAndReplace(
      dest,
      [fd](PendingFile& pending, unsigned* first_mode, int* error) {
        FileStatus st;
        if (!StatOpenFile(fd, &st)) {
          *error = errno;
          return false;
        }
        *first_mode = st.mode;
        return pending.Append(fd, 0, nullptr, error);
      },
      err);
}

}  // namespace vz
