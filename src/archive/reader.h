// Our own readers of the archive kinds: one per kind, each the same two calls, so that the
// run takes one member out of an archive without a process, and decodes only the member it
// will read. Every byte of an archive comes from a stranger: every length, offset and table
// entry is checked before it is used.
#ifndef VZ_ARCHIVE_READER_H_
#define VZ_ARCHIVE_READER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "decode/archive_bytes.h"
#include "decode/decode_io.h"

namespace vz {

// One member as the archive lists it, in the terms the run decides on.
struct ArchiveMember {
  std::string name;  // as stored in the archive (a path, perhaps with `\` or `/`)
  // The file name that extracting the archive flat with its Debian tool places (the last
  // component, in the case the tool gives it); empty when the tool places no plain file for
  // it (a folder, a link, a device, a name that names no file).
  std::string placed;
  std::uint64_t size = 0;  // original size, as the header records it
  bool encrypted = false;  // garbled with a password: the tools skip it, so it is absent
  bool decodable = true;   // false: a method our decoders do not know
  // Where not decodable: the method's name, for the operator (the member is then absent
  // with the reason); empty where a notice of the kind's tells of such members instead.
  std::string method;
  std::uint64_t locator = 0;  // the reader's own: where to find the member again
  std::int64_t shift = 0;     // the reader's own: how far the archive's offsets are off
  std::uint64_t header = 0;   // the reader's own: where the member's own header is recorded
  // The check value the archive records for the member's bytes, which a file an outside tool
  // wrote of it must have too: none where the header records none.
  enum class Check : std::uint8_t { kNone, kCrc32, kCrc16 };
  Check check = Check::kNone;
  std::uint32_t crc = 0;
};

// How reading an archive's member list ended.
enum class ListStatus {
  kRead,         // every member was given
  kNotThisKind,  // the file does not begin as this kind does (no member was given)
  kDamaged,      // the headers break off or contradict the file part-way; the members before
                 // were given
  kStopped,      // `visit` asked to stop
};

// One archive kind's reader.
struct ArchiveReader {
  // Calls `visit` for each member in the order the archive holds them; `visit` returns
  // false to stop. Reads headers only, never member data.
  ListStatus (*list)(const ArchiveBytes& archive,
                     const std::function<bool(const ArchiveMember& member)>& visit);
  // Decodes one member that `list` gave (the same file) into `out`, checking the member's
  // own check value (CRC) against what came out: kOk only when it matches and exactly
  // `member.size` bytes came out (for ZIP, or the size the member's local header records,
  // where the two disagree).
  DecodeStatus (*decode)(const ArchiveBytes& archive, const ArchiveMember& member,
                         const ByteOutput& out);
};

}  // namespace vz

#endif  // VZ_ARCHIVE_READER_H_
