// An extractor writes into a private folder inside the work directory, never into the work
// directory itself: what it made there is hostile until checked. These helpers make that folder,
// take the plain files out of it flat, and remove the rest without ever following a link.
#ifndef VZ_TOOLS_STAGE_H_
#define VZ_TOOLS_STAGE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "os/descriptors.h"

namespace vz {

// Creates a new folder (mode 0700) with a unique name inside `parent`; returns its path.
std::optional<std::string> MakeStagingDir(const std::string& parent, std::string* err);

// Moves every regular file found at any depth below `stage` into `dest` under its own name
// (the last path component), empty ones too. Skipped, to be removed with the rest: files of
// `max_bytes` or more (cut off by the size limit) and files with more than one link (they
// may share their data with a file outside). Folders are visited in name order and a later
// file replaces an earlier one of the same name. Returns how many were moved.
// `placed`, when given, receives each name moved with the status of the file it names in
// `dest` now.
using PlacedFiles = std::map<std::string, FileStatus>;
int MoveFilesFlat(const std::string& stage, const std::string& dest, std::uint64_t max_bytes,
                  PlacedFiles* placed = nullptr);

// Moves the files that MoveFilesFlat placed in `from`, a folder only we write to, on into
// `dest`: each must arrive as that very file, a plain one with one link, or it is removed.
// Returns how many arrived; `arrived`, when given, receives them.
int MovePlaced(const std::string& from, const PlacedFiles& placed, const std::string& dest,
               PlacedFiles* arrived = nullptr);

// Removes `path` and everything below it; links are removed, never followed. Clean-up never
// throws, whatever the system has run out of: false when something stays, with its errno in
// `err` (when given).
bool RemoveTree(const std::string& path, int* err = nullptr);

// Removes everything below `path` and keeps the folder itself; false when something stays.
// Never throws, as RemoveTree.
bool EmptyTree(const std::string& path, int* err = nullptr);

// Removes the staging folders that runs killed before their clean-up left in `work`, a work
// directory only we may write: every folder named as MakeStagingDir names them and owned by
// this user, whatever it holds. Anything else is left alone. False when one of them stays,
// with the errno of the first part that did in `err`. Never throws, as RemoveTree.
bool RemoveLeftoverStages(const Dir& work, int* err);

// Disk space and names (files, folders, links) taken below `path`, links not followed: what
// an extractor wrote, to bound it.
struct TreeSize {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};
TreeSize SizeOfTree(const std::string& path);

}  // namespace vz

#endif  // VZ_TOOLS_STAGE_H_
