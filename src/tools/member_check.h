// The outside tools write a damaged member without a word, or fail as a whole for one member
// they cannot read: the files they left are checked against the sizes and CRCs the archive
// itself records, through our reader's listing where it reads the archive, else (ZOO and
// ARC/PAK) against the member headers alone.
#ifndef VZ_TOOLS_MEMBER_CHECK_H_
#define VZ_TOOLS_MEMBER_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/catalog.h"
#include "os/descriptors.h"
#include "tools/stage.h"

namespace vz {

// True when every regular file below `stage` has the size and CRC of a member in the
// directory of the open ZOO archive `archive` (an empty file that has none is removed);
// false for any other file or an unreadable directory.
bool ZooFilesIntact(const Fd& archive, const std::string& stage);

// The same against the member headers of an ARC or PAK archive.
bool ArcFilesIntact(const Fd& archive, const std::string& stage);

// Moves into `dest` each file below `stage` that is a member `listed` places: a regular file
// of that placed name (ASCII case ignored) and under `max_bytes`, with one link, whose CRC is
// the member's and, for a CRC-16, its size too. A member whose header records no check value
// is taken at its size where `tool_ok` (the tool reported no damage). Each moves under the
// placed name our reader gives it, so a flat extraction keeps the member order: of the
// members of one name the one `listed` places, never the one a walk of the folder meets
// last. Returns how many moved; `placed`, when given, receives each with its status, and
// `rejected` counts the files of a listed name that were not the member.
int MoveListedMembers(const std::string& stage, const MemberCatalog& listed, bool tool_ok,
                      const std::string& dest, std::uint64_t max_bytes, PlacedFiles* placed,
                      int* rejected);

}  // namespace vz

#endif  // VZ_TOOLS_MEMBER_CHECK_H_
