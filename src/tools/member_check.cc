// Reads only the archives' member headers (size and CRC of each member), every offset checked
// against what the file holds, and never decodes a member itself.
#include "tools/member_check.h"

#include <cerrno>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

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

// A file's size and both check values, read in pieces; false when it cannot be read.
struct Sums {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t crc16 = 0;
};
bool SumsOf(const Fd& file, Sums* out) {
  char buffer[1 << 14];
  Sums sums;
  for (;;) {
    long n = file.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    std::string_view bytes(buffer, static_cast<size_t>(n));
    sums.crc32 = Crc32(bytes, sums.crc32);
    sums.crc16 = Crc16Arc(bytes, sums.crc16);
    sums.size += bytes.size();
  }
  *out = sums;
  return true;
}

std::string UpperAscii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsTheMember(const ArchiveMember& m, const Sums& sums, bool tool_ok) {
  switch (m.check) {
    case ArchiveMember::Check::kCrc32:
      return sums.crc32 == m.crc;
    case ArchiveMember::Check::kCrc16:
      return sums.crc16 == m.crc && sums.size == m.size;
    case ArchiveMember::Check::kNone:
      return tool_ok && sums.size == m.size;
  }
  return false;
}

}  // namespace

int MoveListedMembers(const std::string& stage, const MemberCatalog& listed, bool tool_ok,
                      const std::string& dest, std::uint64_t max_bytes, PlacedFiles* placed,
                      int* rejected) {
  *rejected = 0;
  const std::vector<ArchiveMember>& members = listed.members();
  std::unordered_multimap<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < members.size(); ++i)
    by_name.emplace(UpperAscii(members[i].placed), i);
  std::vector<bool> taken(members.size(), false);
  Dir to = Dir::Open(dest);
  if (!to.valid() || members.empty()) return 0;
  int moved = 0;
  int err = 0;
  WalkTree(
      Dir::Open(stage),
      [&](const Dir& dir, const std::string& name, const FileStatus& seen) {
        if (seen.type != FileStatus::Type::kRegular) return;
        auto [first, last] = by_name.equal_range(UpperAscii(name));
        if (first == last) return;
        ++*rejected;  // until it turns out to be the member
        FileStatus st;
        Fd file = dir.OpenRegularEntry(name, &st);
        Sums sums;
        // A file that is no longer the one seen, may share its data with one outside, or
        // reached the size limit is no member.
        if (!file.valid() || !(st.id == seen.id) || st.links != 1 || st.size >= max_bytes ||
            !SumsOf(file, &sums)) {
          return;
        }
        for (auto it = first; it != last; ++it) {
          const ArchiveMember& m = members[it->second];
          if (taken[it->second] || !IsTheMember(m, sums, tool_ok)) continue;
          if (!dir.Move(name, to, m.placed)) {
            FailIfNoRoom(errno, "moving " + name + " to " + dest);
            return;
          }
          // Swapped between the check and the move: what arrived was not checked.
          FileStatus arrived;
          if (!to.StatEntry(m.placed, &arrived) || !(arrived.id == st.id)) {
            to.Remove(m.placed, false);
            return;
          }
          taken[it->second] = true;
          --*rejected;
          ++moved;
          if (placed != nullptr) (*placed)[m.placed] = st;
          return;
        }
      },
      &err);
  FailIfExhausted(err, "checking the members in " + stage);
  return moved;
}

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
