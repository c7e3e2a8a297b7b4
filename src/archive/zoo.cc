// Reads ZOO directory entries through a small buffer (entries of small members lie close
// together), works out the name the extraction places for each, and decodes one member's
// data from the offset its entry records.
#include "archive/zoo.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decode_io.h"
#include "decode/fields.h"
#include "decode/lzh_static.h"
#include "decode/zoo_lzw.h"

namespace vz {

namespace {

constexpr std::uint32_t kZooTag = 0xFDC4A7DC;
constexpr std::size_t kArchiveHeaderBytes = 28;  // through the first entry's offset
constexpr std::size_t kFirstEntryField = 24;
constexpr std::size_t kTrailerBytes = 38;  // what is read of an entry whose next is 0
constexpr std::size_t kShortNameAt = 38;
constexpr std::size_t kShortNameBytes = 13;
constexpr std::size_t kPlainEntryBytes = kShortNameAt + kShortNameBytes;
constexpr std::size_t kLongEntryBytes = kPlainEntryBytes + 5;  // + variable length, zone, CRC
// The most of a variable part ever read: two lengths, two names, system, attributes,
// generation and version.
constexpr std::size_t kMostVariableBytes = 2 + 255 + 255 + 2 + 3 + 1 + 2;
constexpr std::size_t kReadAhead = 8 * 1024;
constexpr std::string_view kParent = "__Parent__";

// The parts of a stored name, each as the archive holds it.
struct NameParts {
  std::string_view short_name;  // the 8.3 field, up to its first NUL
  std::optional<std::string_view> long_name;
  std::optional<std::string_view> folder;  // `/` between components
  int generation = 0;                      // appended as ";N" when not 0
  bool as_path = false;                    // long name, folder or generation given
};

// One trailing NUL of a name or folder is its end.
std::string_view WithoutEnd(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return bytes;
}

// Any NUL or `/` left inside a component becomes `_`.
std::string Component(std::string_view bytes) {
  std::string c(bytes);
  std::replace(c.begin(), c.end(), '\0', '_');
  std::replace(c.begin(), c.end(), '/', '_');
  return c;
}

// Folders are walked as a path is: `.` and empty components vanish, `..` takes back the
// component before it or, with none, stands as "__Parent__".
void Push(std::vector<std::string>* path, std::string c) {
  if (c.empty() || c == ".") return;
  if (c == "..") {
    if (!path->empty() && path->back() != kParent) {
      path->pop_back();
    } else {
      path->emplace_back(kParent);
    }
    return;
  }
  path->push_back(std::move(c));
}

// The file name the extraction places: the last component of the path, in which `\` also
// separates, a drive ("C:") before a component is dropped, and a last component of `.` or
// `..` places nothing. Bytes above 127 are kept as they are.
std::string Placed(const NameParts& parts) {
  std::vector<std::string> path;
  if (!parts.as_path) {
    Push(&path, Component(parts.short_name));
  } else {
    if (parts.folder) {
      std::string_view folder = WithoutEnd(*parts.folder);
      for (std::size_t from = 0;;) {
        std::size_t slash = std::min(folder.find('/', from), folder.size());
        Push(&path, Component(folder.substr(from, slash - from)));
        if (slash == folder.size()) break;
        from = slash + 1;
      }
    }
    std::string name = Component(parts.long_name ? WithoutEnd(*parts.long_name) : parts.short_name);
    if (parts.generation != 0) name += ";" + std::to_string(parts.generation);
    Push(&path, std::move(name));
  }
  if (path.empty()) return "";
  std::string_view last = path.back();
  std::string_view placed;
  for (std::size_t from = 0; from <= last.size();) {
    std::size_t cut = std::min(last.find('\\', from), last.size());
    std::string_view piece = last.substr(from, cut - from);
    while (piece.size() >= 2 && piece[1] == ':' &&
           ((piece[0] >= 'A' && piece[0] <= 'Z') || (piece[0] >= 'a' && piece[0] <= 'z'))) {
      piece.remove_prefix(2);
    }
    if (!piece.empty()) placed = piece;
    from = cut + 1;
  }
  if (placed == "." || placed == "..") return "";
  return std::string(placed);
}

// The variable part of a type-2 entry, read field by field as far as its length says;
// false where a field it says is there lies past the end of the file.
bool ReadVariablePart(std::string_view v, std::size_t length, NameParts* parts) {
  std::size_t at = 0;
  auto take = [&](std::size_t n, std::string_view* field) {
    if (at + n > v.size()) return false;
    *field = v.substr(at, n);
    at += n;
    return true;
  };
  std::string_view f;
  std::size_t name_length = 0;
  std::size_t folder_length = 0;
  if (length >= 1) {
    if (!take(1, &f)) return false;
    name_length = static_cast<unsigned char>(f[0]);
  }
  if (length >= 2) {
    if (!take(1, &f)) return false;
    folder_length = static_cast<unsigned char>(f[0]);
  }
  if (name_length != 0 && length >= 2 + name_length) {
    if (!take(name_length, &f)) return false;
    parts->long_name = f;
  }
  if (folder_length != 0 && length >= 2 + name_length + folder_length) {
    if (!take(folder_length, &f)) return false;
    parts->folder = f;
  }
  std::size_t names = 2 + name_length + folder_length;
  if (length > names + 2 && !take(2, &f)) return false;  // system
  if (length > names + 5 && !take(3, &f)) return false;  // attributes
  if (length > names + 6) {
    if (!take(1, &f)) return false;
    parts->generation = static_cast<unsigned char>(f[0]);
  }
  parts->as_path = parts->long_name || parts->folder || parts->generation != 0;
  return true;
}

// The entry at `pos`, its names too when `names`; false when it is cut off or lacks the tag.
// A trailer entry (next = 0) is read only as far as its next field matters.
bool ReadEntry(HeaderReader& bytes, std::uint64_t pos, bool names, ZooEntry* e,
               std::uint64_t* next) {
  std::string_view h = bytes.At(pos, kLongEntryBytes + kMostVariableBytes);
  if (h.size() < kTrailerBytes || Le32(h, 0) != kZooTag) return false;
  *next = Le32(h, 6);
  if (*next == 0) return true;
  e->offset = pos;
  e->type = static_cast<std::uint8_t>(h[4]);
  e->method = static_cast<std::uint8_t>(h[5]);
  e->data_offset = Le32(h, 10);
  e->crc = Le16(h, 18);
  e->size = Le32(h, 20);
  e->packed = Le32(h, 24);
  e->deleted = h[30] != 0;
  if (h.size() < kPlainEntryBytes) return false;
  NameParts parts;
  std::string_view short_field = h.substr(kShortNameAt, kShortNameBytes - 1);
  parts.short_name = short_field.substr(0, short_field.find('\0'));
  if (e->type == 2) {
    if (h.size() < kLongEntryBytes) return false;
    if (!ReadVariablePart(h.substr(kLongEntryBytes), Le16(h, kPlainEntryBytes), &parts)) {
      return false;
    }
  }
  if (!names) return true;
  e->placed = Placed(parts);
  if (!parts.as_path) {
    e->name = parts.short_name;
    return true;
  }
  if (parts.folder) e->name = std::string(WithoutEnd(*parts.folder)) + "/";
  e->name += parts.long_name ? WithoutEnd(*parts.long_name) : parts.short_name;
  return true;
}

bool Decodable(std::uint8_t method) { return method <= 2; }

ListStatus List(const ArchiveBytes& archive,
                const std::function<bool(const ArchiveMember&)>& visit) {
  return WalkZooDirectory(archive, [&](const ZooEntry& e) {
    if (e.deleted) return true;
    ArchiveMember m;
    m.name = e.name;
    m.placed = e.placed;
    m.size = e.size;
    m.decodable = Decodable(e.method);
    if (!m.decodable) m.method = "method " + std::to_string(e.method);
    m.locator = e.offset;
    m.check = ArchiveMember::Check::kCrc16;
    m.crc = e.crc;
    return visit(m);
  });
}

DecodeStatus Stored(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  std::vector<char> buffer(64 * 1024);
  std::uint64_t done = 0;
  while (done < size) {
    std::size_t n =
        in.Read(buffer.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size())));
    if (n == 0) return DecodeStatus::kDamaged;
    if (!out(std::string_view(buffer.data(), n))) return DecodeStatus::kStopped;
    done += n;
  }
  return DecodeStatus::kOk;
}

DecodeStatus Decode(const ArchiveBytes& archive, const ArchiveMember& member,
                    const ByteOutput& out) {
  HeaderReader bytes(archive, HeaderReader::kUnknownSize, kReadAhead);
  ZooEntry e;
  std::uint64_t next = 0;
  if (!ReadEntry(bytes, member.locator, false, &e, &next) || next == 0 || !Decodable(e.method)) {
    return DecodeStatus::kDamaged;
  }
  std::uint64_t at = e.data_offset;
  ByteInput in(
      [&](char* buffer, std::size_t n) {
        long got = archive.ReadAt(at, buffer, n);
        if (got > 0) at += static_cast<std::uint64_t>(got);
        return got;
      },
      e.packed);
  std::uint16_t crc = 0;
  ByteOutput checked = [&](std::string_view b) {
    crc = Crc16Arc(b, crc);
    return out(b);
  };
  DecodeStatus status = e.method == 0   ? Stored(in, e.size, checked)
                        : e.method == 1 ? DecodeZooLzw(in, e.size, checked)
                                        : DecodeLzhStatic(in, e.size, kLh5, checked);
  if (status == DecodeStatus::kOk && crc != e.crc) return DecodeStatus::kDamaged;
  return status;
}

}  // namespace

ListStatus WalkZooDirectory(const ArchiveBytes& archive,
                            const std::function<bool(const ZooEntry& entry)>& visit) {
  HeaderReader bytes(archive, HeaderReader::kUnknownSize, kReadAhead);
  std::string_view head = bytes.At(0, kArchiveHeaderBytes);
  if (head.size() < kArchiveHeaderBytes || Le32(head, 20) != kZooTag) {
    return ListStatus::kNotThisKind;
  }
  std::uint64_t pos = Le32(head, kFirstEntryField);
  for (;;) {
    ZooEntry e;
    std::uint64_t next = 0;
    if (!ReadEntry(bytes, pos, true, &e, &next)) return ListStatus::kDamaged;
    if (next == 0) return ListStatus::kRead;
    if (!visit(e)) return ListStatus::kStopped;
    if (next <= pos) return ListStatus::kDamaged;
    pos = next;
  }
}

const ArchiveReader& ZooReader() {
  static constexpr ArchiveReader kReader{List, Decode};
  return kReader;
}

}  // namespace vz
