// Walking a folder that a hostile tool filled: every step is relative to an open folder
// descriptor and opened with O_NOFOLLOW, so no link, however placed, leads the walk elsewhere.
#include "tools/stage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "os/descriptors.h"
#include "os/fatal.h"

namespace vz {
namespace {

// Every staging folder is named so, mkdtemp putting six letters or digits in place of the Xs.
constexpr std::string_view kStagePrefix = ".vz-stage-";
constexpr size_t kStageUnique = 6;

bool IsStageName(std::string_view name) {
  if (!name.starts_with(kStagePrefix) || name.size() != kStagePrefix.size() + kStageUnique) {
    return false;
  }
  return std::all_of(name.begin() + kStagePrefix.size(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Removes everything below `dir`; false when something stays, with its errno in `err`.
bool EmptyDir(const Dir& dir, int* err) {
  int error = 0;
  bool removed_all = true;
  auto remove = [&](const Dir& in, const std::string& name, const FileStatus& st) {
    if (!in.Remove(name, st.type == FileStatus::Type::kDirectory)) {
      if (error == 0) error = errno;
      removed_all = false;
    }
  };
  bool emptied = false;
  try {
    emptied = WalkTree(dir, remove, &error) && removed_all;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  *err = emptied ? 0 : error;
  return emptied;
}

// Never throws by itself; `err` receives the errno of the first part that could not be walked.
bool WalkPath(const std::string& path, const TreeVisitor& visit, int* err) {
  Dir root = Dir::Open(path, err);
  return root.valid() && WalkTree(root, visit, err);
}

// A walk whose result the run relies on: one cut short by the want of descriptors or memory
// would quietly take fewer files, so that is fatal.
void WalkAll(const std::string& path, const TreeVisitor& visit) {
  int err = 0;
  WalkPath(path, visit, &err);
  FailIfExhausted(err, "reading the folder " + path);
}

// The plain, private file of less than `max_bytes` that `name` holds, opened (an empty one
// too: an empty member is a member); an invalid descriptor for anything else. What is
// moved is then checked to be this file.
Fd OpenPlainFile(const Dir& dir, const std::string& name, const FileStatus& seen,
                 std::uint64_t max_bytes, FileStatus* st) {
  if (seen.type != FileStatus::Type::kRegular) return Fd();
  Fd fd = dir.OpenRegularEntry(name, st);
  if (fd.valid() && (st->size >= max_bytes || st->links != 1)) fd.Close();
  return fd;
}

}  // namespace

std::optional<std::string> MakeStagingDir(const std::string& parent, std::string* err) {
  std::string path = parent + "/" + std::string(kStagePrefix) + std::string(kStageUnique, 'X');
  if (mkdtemp(path.data()) == nullptr) {
    int error = errno;
    FailIfNoRoom(error, "making a folder in " + parent);
    *err = "cannot make a folder in " + parent + ": " + std::strerror(error);
    return std::nullopt;
  }
  return path;
}

int MoveFilesFlat(const std::string& stage, const std::string& dest, std::uint64_t max_bytes,
                  PlacedFiles* placed_files) {
  Dir to = Dir::Open(dest);
  if (!to.valid()) return 0;
  int moved = 0;
  WalkAll(stage, [&](const Dir& dir, const std::string& name, const FileStatus& seen) {
    FileStatus st, placed;
    Fd file = OpenPlainFile(dir, name, seen, max_bytes, &st);
    if (!file.valid()) return;
    if (!dir.Move(name, to, name)) {
      FailIfNoRoom(errno, "moving " + name + " to " + dest);
      return;
    }
    // Swapped between the check and the move: what arrived was not checked.
    if (!to.StatEntry(name, &placed) || !(placed.id == st.id)) {
      to.Remove(name, false);
      return;
    }
    ++moved;
    if (placed_files != nullptr) (*placed_files)[name] = st;
  });
  return moved;
}

int MovePlaced(const std::string& from, const PlacedFiles& placed, const std::string& dest,
               PlacedFiles* arrived) {
  Dir source = Dir::Open(from), to = Dir::Open(dest);
  if (!source.valid() || !to.valid()) return 0;
  int moved = 0;
  for (const auto& [name, was] : placed) {
    FileStatus st;
    if (!source.Move(name, to, name)) {
      FailIfNoRoom(errno, "moving " + name + " to " + dest);
      continue;
    }
    if (!to.StatEntry(name, &st) || st.type != FileStatus::Type::kRegular || st.links != 1 ||
        !(st.id == was.id)) {
      to.Remove(name, false);
      continue;
    }
    if (arrived != nullptr) arrived->emplace(name, st);
    ++moved;
  }
  return moved;
}

bool RemoveTree(const std::string& path, int* err) {
  // The files were mostly moved out already: an empty folder needs no second reading.
  if (RemoveFolder(path)) return true;
  int error = 0;
  bool removed = EmptyTree(path, &error) && RemoveFolder(path);
  if (!removed && error == 0) error = errno;
  if (err != nullptr) *err = removed ? 0 : error;
  return removed;
}

bool EmptyTree(const std::string& path, int* err) {
  int error = 0;
  Dir dir = Dir::Open(path, &error);
  bool emptied = dir.valid() && EmptyDir(dir, &error);
  if (err != nullptr) *err = emptied ? 0 : error;
  return emptied;
}

bool RemoveLeftoverStages(const Dir& work, int* err) {
  int error = 0;
  std::vector<std::string> names;
  try {
    if (!work.ForEachEntry([&](std::string_view name, ListedType) {
          if (IsStageName(name)) names.emplace_back(name);
        })) {
      error = errno;
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  // Nobody else may write in the work directory, so what is looked at here is what is opened.
  for (const std::string& name : names) {
    FileStatus seen, st;
    if (!work.StatEntry(name, &seen) || seen.type != FileStatus::Type::kDirectory ||
        seen.owner != EffectiveUser()) {
      continue;
    }
    Dir stage = work.SubToEmpty(name);
    int failed = 0;
    if (!stage.valid() || !stage.Stat(&st) || !(st.id == seen.id)) {
      failed = stage.valid() ? ESTALE : errno;
    } else if (EmptyDir(stage, &failed) && !work.Remove(name, true)) {
      failed = errno;
    }
    if (error == 0) error = failed;
  }
  *err = error;
  return error == 0;
}

TreeSize SizeOfTree(const std::string& path) {
  TreeSize size;
  WalkAll(path, [&](const Dir&, const std::string&, const FileStatus& st) {
    size.bytes += st.disk_bytes;
    ++size.files;
  });
  return size;
}

}  // namespace vz
