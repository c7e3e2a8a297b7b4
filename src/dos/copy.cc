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

bool Refuse(std::string* err) {
  *err = kHardLinkedReason;
  return false;
}

// Gathers the new bytes in a pending file beside `dest` and renames it onto `dest`. `fill`
// appends the sources and gives the first one's permission bits, for a new `dest`; it says
// why it failed in `error`.
using Fill = std::function<bool(PendingFile& pending, unsigned* first_mode, int* error)>;
bool StageAndReplace(const std::string& dest, const CopyMode& mode, const Fill& fill,
                     std::string* err) {
  std::string dir = DirectoryOf(dest);
  int error = 0;
  // A scratch copy that finds no room is no missing file: the run cannot go on as it should.
  // A durable one is the listing's own, whose failure its caller tells.
  auto failed = [&] {
    if (mode.durable) {
      FailIfExhausted(error, "copying to " + dest);
    } else {
      FailIfNoRoom(error, "copying to " + dest);
    }
    return Fail(error, err);
  };
  PendingFile pending;
  if (!pending.Open(dir, &error)) return failed();
  unsigned first_mode = 0600;
  if (!fill(pending, &first_mode, &error)) return failed();
  pending.TakeAttributes(dest, first_mode);
  if (mode.durable && !pending.Sync(&error)) return Fail(error, err);
  if (!pending.Place(dest, &error)) return failed();
  if (mode.durable) SyncFolderOf(dest);
  return true;
}

}  // namespace

bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest,
               const CopyMode& mode, std::string* err) {
  if (sources.empty()) return Fail(ENOENT, err);
  int error = 0;
  FileStatus first;
  Fd source = OpenRegularToLink(sources[0], &first, &error);
  if (!source.valid()) {
    FailIfExhausted(error, "copying " + sources[0]);
    return Fail(error, err);
  }
  if (mode.single_link && first.links != 1) return Refuse(err);
  // A file copied onto itself stays as it is.
  auto onto_itself = [&] {
    FileId existing;
    return sources.size() == 1 && StatId(dest, &existing) && existing == first.id;
  };
  // Nothing in the work directory is ever written in place (every copy lands by rename), so
  // a second name of the source reads exactly as a copy, and a large text costs no copying.
  // Where nothing has the name yet, the link is made there at once.
  if (!mode.durable && sources.size() == 1) {
    LinkOutcome linked = LinkAsNew(source.get(), dest, &error);
    if (linked == LinkOutcome::kFailed && error == EEXIST) {
      if (onto_itself()) return true;
      linked = LinkOnto(source.get(), dest, &error);
    }
    if (linked == LinkOutcome::kLinked) return true;
  } else if (onto_itself()) {
    return true;
  }
  ClearNonBlocking(source);
  bool refused = false;
  bool copied = StageAndReplace(
      dest, mode,
      [&](PendingFile& pending, unsigned* first_mode, int* error) {
        *first_mode = first.mode;
        for (size_t i = 0; i < sources.size(); ++i) {
          if (mode.max_bytes > 0 && pending.size() >= mode.max_bytes) break;
          FileStatus st;
          // Each source is opened when its turn comes, so a wildcard of many files holds
          // one descriptor at a time.
          if (i > 0) source = OpenRegular(sources[i], &st, error);
          if (!source.valid()) {
            FailIfExhausted(*error, "copying " + sources[i]);
            return false;
          }
          if (mode.single_link && i > 0 && st.links != 1) {
            refused = true;
            return false;
          }
          std::uint64_t left = mode.max_bytes == 0 ? 0 : mode.max_bytes - pending.size();
          if (!pending.Append(source.get(), left, mode.stop_requested, error)) return false;
        }
        return true;
      },
      err);
  return refused ? Refuse(err) : copied;
}

bool CopyOpenFile(int fd, const std::string& dest, std::string* err) {
  return StageAndReplace(
      dest, CopyMode{},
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
