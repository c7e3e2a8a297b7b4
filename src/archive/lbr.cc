// A library's first entry describes the directory itself (a blank name, sector 0); each active
// entry after it names a member by its sectors. A squeezed member (0x76 0xFF) carries its own
// name and a checksum but no size, so listing decodes it once to count its bytes, within a
// bound; a crunched one (0x76 0xFE, 0x76 0xFD) is listed as of a method no decoder knows.
#include "archive/lbr.h"

#include <algorithm>
#include <optional>
#include <string>

#include "decode/arc_squeezed.h"
#include "decode/decode_io.h"
#include "decode/fields.h"

namespace vz {

namespace {

constexpr std::uint64_t kSector = 128;
constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kActive = 0x00;
constexpr std::uint8_t kUnused = 0xFF;
// The longest name a squeezed member's header may carry.
constexpr std::size_t kMaxSqueezedName = 64;
// The most a squeezed member may give: a library holds at most 8 MB, and runs expand it.
constexpr std::uint64_t kMaxSqueezedBytes = 64ULL << 20;

// A directory name: eight and three characters padded with spaces, the top bits (CP/M's
// file attributes) cleared.
std::string DirectoryName(std::string_view entry) {
  auto part = [&](std::size_t from, std::size_t n) {
    std::string s;
    for (std::size_t i = from; i < from + n; ++i) s += static_cast<char>(entry[i] & 0x7F);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::string name = part(1, 8), ext = part(9, 3);
  return ext.empty() ? name : name + "." + ext;
}

// A name fit to place: no folder part, no control code, not "." or "..".
std::string Placeable(std::string name) {
  std::size_t colon = name.rfind(':');
  if (colon != std::string::npos) name.erase(0, colon + 1);
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == 0x7F) return "";
  }
  if (name == "." || name == "..") return "";
  return name;
}

struct Squeezed {
  std::uint16_t checksum = 0;
  std::string name;
  std::uint64_t tree_at = 0;  // from the member's start
};

// The header of a squeezed member whose bytes begin with `data`.
std::optional<Squeezed> SqueezedHeader(std::string_view data) {
  if (data.size() < 5 || static_cast<unsigned char>(data[0]) != 0x76 ||
      static_cast<unsigned char>(data[1]) != 0xFF) {
    return std::nullopt;
  }
  std::size_t end = data.find('\0', 4);
  if (end == std::string_view::npos || end - 4 > kMaxSqueezedName) return std::nullopt;
  return Squeezed{Le16(data, 2), std::string(data.substr(4, end - 4)), end + 1};
}

bool Crunched(std::string_view data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x76 &&
         (static_cast<unsigned char>(data[1]) == 0xFE ||
          static_cast<unsigned char>(data[1]) == 0xFD);
}

// The member's sectors as a stretch of input.
ByteInput Stretch(const ArchiveBytes& archive, std::uint64_t from, std::uint64_t length) {
  std::uint64_t at = from, end = from + length;
  return ByteInput(
      [&archive, at, end](char* buffer, std::size_t n) mutable {
        long got = archive.ReadAt(at, buffer, std::min<std::uint64_t>(n, end - at));
        if (got > 0) at += static_cast<std::uint64_t>(got);
        return got;
      },
      length);
}

// Decodes a squeezed member into `out`; kOk only when its checksum matches.
DecodeStatus Unsqueeze(const ArchiveBytes& archive, std::uint64_t at, std::uint64_t length,
                       const Squeezed& sq, const ByteOutput& out) {
  ByteInput in = Stretch(archive, at + sq.tree_at, length - sq.tree_at);
  std::uint16_t sum = 0;
  DecodeStatus status = DecodeSqueezedToEnd(in, kMaxSqueezedBytes, [&](std::string_view b) {
    for (char c : b) sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(c));
    return out(b);
  });
  if (status != DecodeStatus::kOk) return status;
  return sum == sq.checksum ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

// Where a member's sectors lie, from its directory entry; nullopt when outside the file.
struct Sectors {
  std::uint64_t at, length, pad;
  std::uint16_t crc;
};
std::optional<Sectors> SectorsOf(std::string_view entry, std::uint64_t archive_size) {
  std::uint64_t at = Le16(entry, 12) * kSector, length = Le16(entry, 14) * kSector;
  std::uint64_t pad = static_cast<unsigned char>(entry[26]);
  if (length == 0 || at + length > archive_size || pad >= kSector) return std::nullopt;
  return Sectors{at, length, pad, Le16(entry, 16)};
}

ListStatus List(const ArchiveBytes& archive,
                const std::function<bool(const ArchiveMember&)>& visit) {
  std::optional<std::uint64_t> archive_size = archive.Size();
  if (!archive_size) return ListStatus::kDamaged;
  HeaderReader file(archive, *archive_size, kSector);
  std::string first(file.At(0, kEntryBytes));
  if (!LooksLbr(first)) return ListStatus::kNotThisKind;
  std::uint64_t directory = Le16(first, 14) * kSector;
  if (directory > *archive_size) return ListStatus::kDamaged;
  for (std::uint64_t pos = kEntryBytes; pos + kEntryBytes <= directory; pos += kEntryBytes) {
    std::string entry(file.At(pos, kEntryBytes));
    if (entry.size() < kEntryBytes) return ListStatus::kDamaged;
    std::uint8_t status = static_cast<std::uint8_t>(entry[0]);
    if (status == kUnused) break;
    if (status != kActive) continue;
    std::optional<Sectors> s = SectorsOf(entry, *archive_size);
    if (!s) return ListStatus::kDamaged;
    ArchiveMember m;
    m.name = DirectoryName(entry);
    m.placed = Placeable(m.name);
    m.size = s->length - s->pad;
    m.locator = pos;
    std::string head(file.At(s->at, 5 + kMaxSqueezedName));
    if (std::optional<Squeezed> sq = SqueezedHeader(head)) {
      std::uint64_t size = 0;
      m.decodable = Unsqueeze(archive, s->at, s->length, *sq, [&](std::string_view b) {
                      size += b.size();
                      return true;
                    }) == DecodeStatus::kOk;
      m.size = size;
      if (std::string name = Placeable(sq->name); !name.empty()) m.placed = name;
    } else if (Crunched(head)) {
      m.decodable = false;
    }
    if (!visit(m)) return ListStatus::kStopped;
  }
  return ListStatus::kRead;
}

DecodeStatus Decode(const ArchiveBytes& archive, const ArchiveMember& member,
                    const ByteOutput& out) {
  std::optional<std::uint64_t> archive_size = archive.Size();
  if (!archive_size) return DecodeStatus::kDamaged;
  HeaderReader file(archive, *archive_size, kSector);
  std::string entry(file.At(member.locator, kEntryBytes));
  if (entry.size() < kEntryBytes) return DecodeStatus::kDamaged;
  std::optional<Sectors> s = SectorsOf(entry, *archive_size);
  if (!s) return DecodeStatus::kDamaged;
  // The directory's CRC covers the sectors as stored; 0 is what writers without one left.
  std::uint16_t crc = 0;
  {
    ByteInput in = Stretch(archive, s->at, s->length);
    char buffer[4096];
    for (std::uint64_t left = s->length; left > 0;) {
      std::size_t n = in.Read(buffer, std::min<std::uint64_t>(left, sizeof buffer));
      if (n == 0) return DecodeStatus::kDamaged;
      crc = Crc16Ccitt(std::string_view(buffer, n), crc);
      left -= n;
    }
  }
  if (s->crc != 0 && crc != s->crc) return DecodeStatus::kDamaged;
  std::string head(file.At(s->at, 5 + kMaxSqueezedName));
  std::uint64_t produced = 0;
  ByteOutput counted = [&](std::string_view b) {
    if (b.size() > member.size - produced) return false;
    produced += b.size();
    return out(b);
  };
  DecodeStatus status;
  if (std::optional<Squeezed> sq = SqueezedHeader(head)) {
    status = Unsqueeze(archive, s->at, s->length, *sq, counted);
  } else if (Crunched(head)) {
    return DecodeStatus::kDamaged;
  } else {
    ByteInput in = Stretch(archive, s->at, s->length);
    std::string buffer(4096, '\0');
    status = DecodeStatus::kOk;
    for (std::uint64_t left = s->length - s->pad; left > 0 && status == DecodeStatus::kOk;) {
      std::size_t n = in.Read(buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
      if (n == 0) return DecodeStatus::kDamaged;
      if (!counted(std::string_view(buffer.data(), n))) return DecodeStatus::kStopped;
      left -= n;
    }
  }
  if (status != DecodeStatus::kOk) return status;
  return produced == member.size ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

constexpr ArchiveReader kLbrReader{List, Decode};

}  // namespace

bool LooksLbr(std::string_view head) {
  return head.size() >= kEntryBytes && head[0] == 0 && head.substr(1, 11) == "           " &&
         Le16(head, 12) == 0 && Le16(head, 14) > 0;
}

const ArchiveReader& LbrReader() { return kLbrReader; }

}  // namespace vz
