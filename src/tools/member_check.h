// ZOO and ARC/PAK members carry a CRC-16 of their data, but the one reader here for ZOO and
// for the PAK-only methods writes a damaged member without a word: the files it left are
// checked against the sizes and CRCs the archive itself records.
#ifndef VZ_TOOLS_MEMBER_CHECK_H_
#define VZ_TOOLS_MEMBER_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "os/descriptors.h"

namespace vz {

// True when every regular file below `stage` has the size and CRC of a member in the
// directory of the open ZOO archive `archive` (an empty file that has none is removed);
// false for any other file or an unreadable directory.
bool ZooFilesIntact(const Fd& archive, const std::string& stage);

// The same against the member headers of an ARC or PAK archive.
bool ArcFilesIntact(const Fd& archive, const std::string& stage);

}  // namespace vz

#endif  // VZ_TOOLS_MEMBER_CHECK_H_
