// CP/M libraries (LBR), read only inside another archive with --deep: a directory of 32-byte
// entries in 128-byte sectors, members stored, or squeezed under a header of their own.
#ifndef VZ_ARCHIVE_LBR_H_
#define VZ_ARCHIVE_LBR_H_

#include <string_view>

#include "archive/reader.h"

namespace vz {

const ArchiveReader& LbrReader();

// True when `head` (at least 32 bytes) begins as a library does: the directory's own entry.
bool LooksLbr(std::string_view head);

}  // namespace vz

#endif  // VZ_ARCHIVE_LBR_H_
