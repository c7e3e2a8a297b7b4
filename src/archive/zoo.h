// The ZOO reader: the archive's directory is a chain of entries, each pointing at its data and
// at the next entry. One walk of that chain serves the reader and the check of what an
// outside tool wrote from a ZOO archive.
#ifndef VZ_ARCHIVE_ZOO_H_
#define VZ_ARCHIVE_ZOO_H_

#include <cstdint>
#include <functional>
#include <string>

#include "archive/reader.h"
#include "decode/archive_bytes.h"

namespace vz {

// One directory entry as the archive records it.
struct ZooEntry {
  std::uint64_t offset = 0;       // where the entry begins
  std::uint8_t type = 0;          // 2: followed by a variable part (long name, folder, ...)
  std::uint8_t method = 0;        // 0 stored, 1 LZW, 2 -lh5-
  std::uint32_t data_offset = 0;  // where the packed data begins
  std::uint16_t crc = 0;          // CRC-16 of the original data
  std::uint32_t size = 0;         // original size
  std::uint32_t packed = 0;       // bytes of packed data
  bool deleted = false;           // marked deleted: no longer a member
  std::string name;               // folder and file name as stored, `/` between
  std::string placed;             // see ArchiveMember::placed
};

// Calls `visit` for every entry of the directory in chain order, deleted ones included, until
// the trailer entry (next = 0). kNotThisKind without the ZOO tag at offset 20; kDamaged when
// an entry is cut off, lacks the tag, or points at the next one at or before itself (the
// chain only goes forward, so it always ends).
ListStatus WalkZooDirectory(const ArchiveBytes& archive,
                            const std::function<bool(const ZooEntry& entry)>& visit);

// Members are the entries not marked deleted. Stored, LZW and -lh5- data is decoded and
// checked against the entry's CRC-16.
const ArchiveReader& ZooReader();

}  // namespace vz

#endif  // VZ_ARCHIVE_ZOO_H_
