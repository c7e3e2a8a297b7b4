// No extractor for HYP archives exists on Linux, so we read them ourselves: stored members
// and compressed ones of a version our decoder knows, each with its checksum checked. A
// compressed member of another version is listed as of a method we do not decode.
#ifndef VZ_ARCHIVE_HYP_H_
#define VZ_ARCHIVE_HYP_H_

#include "archive/reader.h"

namespace vz {

const ArchiveReader& HypReader();

}  // namespace vz

#endif  // VZ_ARCHIVE_HYP_H_
