// Reads only the archives' member headers (size and CRC of each member), every offset checked
// against what the file holds, and never decodes a member itself.
#include "tools/member_check.h"

#include <set>
#include <utility>

#include "archive/zoo.h"
#include "decode/decode_io.h"
#include "decode/fields.h"
#include "os/descriptors.h"
#include "os/fatal.h"

namespace vz {

namespace {

using Members = std::set<std::pair<std::uint32_t, std::uint16_t>>;  // (size, CRC)

constexpr size_t kArcHeaderBytes = 29;
constexpr int kMaxEntries = 1 << 16;

// Every ARC member: 0x1A, method (0 ends the archive), name[13], u32 stored size, u16 date,
// u16 time, u16 CRC, then u32 original size except for method 1, whose data is stored.
bool ReadArcHeaders(const Fd& archive, Members* out) {
  HeaderReader file(ArchiveBytes(archive), HeaderReader::kUnknownSize, 0);
  size_t pos = 0;
  for (int n = 0; n < kMaxEntries; ++n) {
    std::string_view h = file.At(pos, kArcHeaderBytes);
    if (h.size() < 2 || h[0] != 0x1A) return false;
    if (h[1] == 0) return true;
    bool old_stored = h[1] == 1;
    size_t header_bytes = old_stored ? kArcHeaderBytes - 4 : kArcHeaderBytes;
    if (h.size() < header_bytes) return false;
    std::uint32_t stored = Le32(h, 15);
    out->insert({old_stored ? stored : Le32(h, 25), Le16(h, 23)});
    pos += header_bytes + stored;
  }
  return false;
}

// Size and CRC of an open file, read in pieces; false when it cannot be read.
bool SizeAndCrc(const Fd& file, std::pair<std::uint32_t, std::uint16_t>* out) {
  char buffer[1 << 14];
  std::uint64_t size = 0;
  std::uint16_t crc = 0;
  for (;;) {
    long n = file.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    crc = Crc16Arc(std::string_view(buffer, static_cast<size_t>(n)), crc);
    size += static_cast<std::uint64_t>(n);
  }
  *out = {static_cast<std::uint32_t>(size), crc};
  return true;
}

// True when every regular file below `stage` is one of `members`. An empty file that is
// none is what the tool left of a member it could not write: it is removed, not taken.
bool FilesAreMembers(const std::string& stage, const Members& members) {
  bool all = true;
  int err = 0;
  bool whole = WalkTree(
      Dir::Open(stage),
      [&](const Dir& dir, const std::string& name, const FileStatus& seen) {
        if (!all || seen.type != FileStatus::Type::kRegular) return;
        FileStatus st;
        Fd file = dir.OpenRegularEntry(name, &st);
        std::pair<std::uint32_t, std::uint16_t> found;
        // A file that is no longer the one listed, or cannot be read, is no
        // member.
        all = file.valid() && st.id == seen.id && SizeAndCrc(file, &found);
        if (all && members.count(found) == 0) all = found.first == 0 && dir.Remove(name, false);
      },
      &err);
  FailIfExhausted(err, "checking the members in " + stage);
  return whole && all;
}

}  // namespace

bool ZooFilesIntact(const Fd& archive, const std::string& stage) {
  Members members;
  ListStatus read = WalkZooDirectory(ArchiveBytes(archive), [&](const ZooEntry& e) {
    if (!e.deleted) members.insert({e.size, e.crc});
    return true;
  });
  return read == ListStatus::kRead && FilesAreMembers(stage, members);
}

bool ArcFilesIntact(const Fd& archive, const std::string& stage) {
  Members members;
  return ReadArcHeaders(archive, &members) && FilesAreMembers(stage, members);
}

}  // namespace vz
