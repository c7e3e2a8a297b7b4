// Writes archives field by field. Every kind stores its members uncompressed: the
// extractors' decoders are not what the tests exercise, the containers and the member
// names are.
#include "support/fixtures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/le_bytes.h"

namespace vz::fixtures {
namespace {

// One fixed moment (1994-06-01 12:00:00) so that a fixture is the same bytes every run.
constexpr uint16_t kDosDate = ((1994 - 1980) << 9) | (6 << 5) | 1;
constexpr uint16_t kDosTime = 12 << 11;
constexpr uint32_t kUnixTime = 770472000;

[[noreturn]] void Fail(std::string_view format, const Member& member, std::string_view why) {
  std::fprintf(stderr, "fixtures: %.*s cannot hold member \"%s\": %.*s\n",
               static_cast<int>(format.size()), format.data(), member.name.c_str(),
               static_cast<int>(why.size()), why.data());
  std::abort();
}

void PutU8(std::string* out, unsigned value) { out->push_back(static_cast<char>(value & 0xFF)); }

void PatchU16(std::string* out, size_t at, unsigned value) {
  out->replace(at, 2, test::Le16Bytes(value));
}

// A fixed-width, NUL-padded name field.
void PutPadded(std::string* out, std::string_view text, size_t width) {
  out->append(text);
  out->append(width - text.size(), '\0');
}

size_t BaseNameStart(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

uint32_t DosDateTime() { return (uint32_t{kDosDate} << 16) | kDosTime; }

// ---- ZIP: local headers, then the central directory, then the end record.

struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t external = 0;  // Unix mode in the high half, DOS attributes in the low
  uint16_t flags = 0;
  uint32_t crc = 0;
};

ZipEntry ZipEntryFor(const Member& m) {
  ZipEntry e{m.name, m.data, 0, static_cast<uint16_t>(m.encrypted ? 1 : 0), 0};
  switch (m.type) {
    case MemberType::kFile:
      e.external = 0100644u << 16 | 0x20;
      break;
    case MemberType::kDirectory:
      if (e.name.empty() || e.name.back() != '/') e.name += '/';
      e.external = 040755u << 16 | 0x10;
      break;
    case MemberType::kSymlink:
      e.data = m.target;
      e.external = 0120777u << 16;
      break;
    case MemberType::kFifo:
      e.external = 010644u << 16;
      break;
    case MemberType::kCharDevice:
      e.external = 020644u << 16;
      break;
    case MemberType::kHardlink:
      Fail("ZIP", m, "no hard links");
  }
  e.crc = Crc32(e.data);
  return e;
}

// The fields that the local header and the central record share, from "version needed".
void PutZipCommon(const ZipEntry& e, std::string* out) {
  test::PutLe(out, 10, 2);
  test::PutLe(out, e.flags, 2);
  test::PutLe(out, 0, 2);  // stored
  test::PutLe(out, kDosTime, 2);
  test::PutLe(out, kDosDate, 2);
  test::PutLe(out, e.crc, 4);
  test::PutLe(out, e.data.size(), 4);
  test::PutLe(out, e.data.size(), 4);
  test::PutLe(out, e.name.size(), 2);
  test::PutLe(out, 0, 2);  // no extra field
}

void PutZipCentral(const ZipEntry& e, uint32_t local_offset, std::string* out) {
  test::PutLe(out, 0x02014B50, 4);
  test::PutLe(out, 3 << 8 | 30, 2);  // made on Unix, so unzip honours the mode bits
  PutZipCommon(e, out);
  test::PutLe(out, 0, 2);  // comment length
  test::PutLe(out, 0, 2);  // disk
  test::PutLe(out, 0, 2);  // internal attributes
  test::PutLe(out, e.external, 4);
  test::PutLe(out, local_offset, 4);
  out->append(e.name);
}

std::string BuildZip(const std::vector<Member>& members) {
  std::string out;
  std::string central;
  for (const Member& m : members) {
    ZipEntry e = ZipEntryFor(m);
    PutZipCentral(e, out.size(), &central);
    test::PutLe(&out, 0x04034B50, 4);
    PutZipCommon(e, &out);
    out += e.name;
    out += e.data;
  }
  uint32_t central_offset = out.size();
  out += central;
  test::PutLe(&out, 0x06054B50, 4);
  test::PutLe(&out, 0, 4);  // this disk, the directory's disk
  test::PutLe(&out, members.size(), 2);
  test::PutLe(&out, members.size(), 2);
  test::PutLe(&out, central.size(), 4);
  test::PutLe(&out, central_offset, 4);
  test::PutLe(&out, 0, 2);  // comment length
  return out;
}

// ---- ARJ: a main header, one header per member, an empty header at the end.

struct ArjFields {
  uint8_t flags = 0;
  uint8_t method = 0;  // the main header's security version sits here
  uint8_t type = 0;
  uint32_t second = 0;  // compressed size; the main header's modification time
  uint32_t original = 0;
  uint32_t crc = 0;
  uint16_t name_pos = 0;
  uint16_t mode = 0;
};

// Both header kinds have the same 30-byte fixed part, then a name and a comment.
std::string ArjBasic(const ArjFields& f, std::string_view name) {
  std::string b;
  for (unsigned byte : {30u, 11u, 1u, 0u /* MS-DOS */}) PutU8(&b, byte);
  for (unsigned byte : {unsigned{f.flags}, unsigned{f.method}, unsigned{f.type}, 0u}) {
    PutU8(&b, byte);
  }
  for (uint32_t word : {DosDateTime(), f.second, f.original, f.crc}) test::PutLe(&b, word, 4);
  test::PutLe(&b, f.name_pos, 2);
  test::PutLe(&b, f.mode, 2);
  test::PutLe(&b, 0, 2);  // first and last chapter
  b += name;
  b += '\0';
  b += '\0';  // no comment
  return b;
}

void PutArjHeader(const std::string& basic, std::string* out) {
  test::PutLe(out, 0xEA60, 2);
  test::PutLe(out, basic.size(), 2);
  *out += basic;
  test::PutLe(out, Crc32(basic), 4);
  test::PutLe(out, 0, 2);  // no extended header
}

ArjFields ArjFieldsFor(const Member& m) {
  ArjFields f;
  f.flags = m.encrypted ? 0x01 : 0x00;
  if (m.type == MemberType::kDirectory) {
    f.type = 3;
    f.mode = 0x10;
  } else if (m.type == MemberType::kFile) {
    f.mode = 0x20;
    f.second = f.original = m.data.size();
    f.crc = Crc32(m.data);
  } else {
    Fail("ARJ", m, "only files and folders");
  }
  size_t name_pos = m.name_offset.value_or(BaseNameStart(m.name));
  if (name_pos > m.name.size()) Fail("ARJ", m, "name offset past the name");
  f.name_pos = name_pos;
  return f;
}

std::string BuildArj(const std::vector<Member>& members) {
  std::string out;
  PutArjHeader(ArjBasic({.type = 2, .second = DosDateTime()}, "FIXTURE.ARJ"), &out);
  for (const Member& m : members) {
    std::string basic = ArjBasic(ArjFieldsFor(m), m.name);
    if (basic.size() > 2600) Fail("ARJ", m, "header longer than 2600 bytes");
    PutArjHeader(basic, &out);
    if (m.type == MemberType::kFile) out += m.data;
  }
  test::PutLe(&out, 0xEA60, 2);
  test::PutLe(&out, 0, 2);
  return out;
}

// ---- LZH: level 0 headers where a plain file fits, level 2 for the rest.

// Level 0 keeps the name whole in one field, as DOS archivers wrote it.
void PutLzhLevel0(const Member& m, std::string* out) {
  std::string h = "-lh0-";
  test::PutLe(&h, m.data.size(), 4);
  test::PutLe(&h, m.data.size(), 4);
  test::PutLe(&h, kDosTime, 2);
  test::PutLe(&h, kDosDate, 2);
  PutU8(&h, 0x20);
  PutU8(&h, 0);
  PutU8(&h, m.name.size());
  h += m.name;
  test::PutLe(&h, Crc16(m.data), 2);
  unsigned sum = 0;
  for (unsigned char byte : h) sum += byte;
  PutU8(out, h.size());
  PutU8(out, sum);
  *out += h;
  *out += m.data;
}

uint16_t UnixMode(const Member& m, std::string_view format) {
  switch (m.type) {
    case MemberType::kFile:
      return 0100644;
    case MemberType::kDirectory:
      return 040755;
    case MemberType::kSymlink:
      return 0120777;
    case MemberType::kFifo:
      return 010644;
    case MemberType::kCharDevice:
      return 020644;
    case MemberType::kHardlink:
      break;
  }
  Fail(format, m, "no hard links");
}

// Each extended header is its type and payload, followed by the size of the next one.
void PutLzhExtension(unsigned type, std::string_view payload, std::string* h) {
  test::PutLe(h, 1 + payload.size() + 2, 2);
  PutU8(h, type);
  *h += payload;
}

// Level 2 splits the stored path at its last '/' into a folder (0xFF between parts) and
// a file name. A symlink is a folder-type member whose path is "name|target", split the
// same way, so a target with folders spills into the folder field.
void PutLzhExtensions(const Member& m, std::string* h) {
  bool dir = m.type == MemberType::kDirectory;
  std::string path = m.name;
  if (dir && !path.empty() && path.back() != '/') path += '/';
  if (m.type == MemberType::kSymlink) path += "|" + m.target;
  size_t base = dir ? path.size() : BaseNameStart(path);
  std::string folder = path.substr(0, base);
  std::replace(folder.begin(), folder.end(), '/', '\xFF');
  std::string file = path.substr(base);
  PutLzhExtension(0x00, std::string(2, '\0'), h);  // header CRC, filled in last
  if (!file.empty()) PutLzhExtension(0x01, file, h);
  if (!folder.empty()) PutLzhExtension(0x02, folder, h);
  std::string mode;
  test::PutLe(&mode, UnixMode(m, "LZH"), 2);
  PutLzhExtension(0x50, mode, h);
  test::PutLe(h, 0, 2);
}

void PutLzhLevel2(const Member& m, std::string* out) {
  bool has_data = m.type == MemberType::kFile || m.type == MemberType::kFifo ||
                  m.type == MemberType::kCharDevice;
  std::string data = has_data ? m.data : "";
  std::string h;
  test::PutLe(&h, 0, 2);  // total header size, filled in below
  h += has_data ? "-lh0-" : "-lhd-";
  test::PutLe(&h, data.size(), 4);
  test::PutLe(&h, data.size(), 4);
  test::PutLe(&h, kUnixTime, 4);
  PutU8(&h, 0x20);
  PutU8(&h, 2);
  test::PutLe(&h, Crc16(data), 2);
  PutU8(&h, 'U');
  size_t crc_at = h.size() + 3;
  PutLzhExtensions(m, &h);
  // A size whose low byte is 0 would read as the end of the archive.
  if ((h.size() & 0xFF) == 0) h += '\0';
  PatchU16(&h, 0, h.size());
  PatchU16(&h, crc_at, Crc16(h));
  *out += h;
  *out += data;
}

std::string BuildLzh(const std::vector<Member>& members) {
  std::string out;
  for (const Member& m : members) {
    if (m.encrypted) Fail("LZH", m, "no encryption");
    if (m.type == MemberType::kFile && m.name.size() <= 233) {
      PutLzhLevel0(m, &out);
    } else {
      PutLzhLevel2(m, &out);
    }
  }
  out += '\0';
  return out;
}

// ---- ARC (and PAK, the same bytes): a marker and a fixed header before each member.

std::string BuildArc(std::string_view format, const std::vector<Member>& members) {
  std::string out;
  for (const Member& m : members) {
    if (m.type != MemberType::kFile || m.encrypted) Fail(format, m, "only plain files");
    if (m.name.size() > 12) Fail(format, m, "names of at most 12 bytes");
    PutU8(&out, 0x1A);
    PutU8(&out, 2);  // stored
    PutPadded(&out, m.name, 13);
    test::PutLe(&out, m.data.size(), 4);
    test::PutLe(&out, kDosDate, 2);
    test::PutLe(&out, kDosTime, 2);
    test::PutLe(&out, Crc16(m.data), 2);
    test::PutLe(&out, m.data.size(), 4);
    out += m.data;
  }
  PutU8(&out, 0x1A);
  PutU8(&out, 0);  // end of archive
  return out;
}

// ---- HYP: members back to back, nothing before or after them.

std::string BuildHyp(const std::vector<Member>& members) {
  std::string out;
  for (const Member& m : members) {
    bool dir = m.type == MemberType::kDirectory;
    if ((!dir && m.type != MemberType::kFile) || m.encrypted) {
      Fail("HYP", m, "only files and folders");
    }
    if (m.name.size() > 255) Fail("HYP", m, "names of at most 255 bytes");
    std::string data = dir ? "" : m.data;
    out += "\x1AST\x25";  // stored, version 2.5
    test::PutLe(&out, data.size(), 4);
    test::PutLe(&out, data.size(), 4);
    test::PutLe(&out, kDosTime, 2);
    test::PutLe(&out, kDosDate, 2);
    test::PutLe(&out, HypChecksum(data), 4);
    PutU8(&out, dir ? 0x10 : 0x20);
    PutU8(&out, m.name.size());
    out += m.name;
    out += data;
  }
  return out;
}

// ---- ZOO: an archive header, then a chain of directory entries, each pointing at its
// data and at the next entry; an entry pointing nowhere ends the chain.

constexpr uint32_t kZooTag = 0xFDC4A7DC;
constexpr size_t kZooEntrySize = 56;

// The variable part holds the whole name, which the 13-byte 8.3 field cannot: the long
// file name and the folder, each counted with its NUL, then the system (0: Unix).
std::string ZooVariablePart(const Member& m) {
  size_t base = BaseNameStart(m.name);
  std::string file = m.name.substr(base);
  std::string folder = base == 0 ? "" : m.name.substr(0, base - 1);
  if (file.size() > 254 || folder.size() > 254) Fail("ZOO", m, "name parts over 254 bytes");
  std::string v;
  PutU8(&v, file.size() + 1);
  PutU8(&v, folder.empty() ? 0 : folder.size() + 1);
  v += file + '\0';
  if (!folder.empty()) v += folder + '\0';
  test::PutLe(&v, 0, 2);
  return v;
}

void PutZooEntry(const Member* m, uint32_t next, uint32_t data_at, std::string* out) {
  std::string e;
  std::string variable = m ? ZooVariablePart(*m) : "";
  std::string data = m ? m->data : "";
  test::PutLe(&e, kZooTag, 4);
  PutU8(&e, 2);
  PutU8(&e, 0);  // stored
  test::PutLe(&e, next, 4);
  test::PutLe(&e, data_at, 4);
  test::PutLe(&e, kDosDate, 2);
  test::PutLe(&e, kDosTime, 2);
  test::PutLe(&e, Crc16(data), 2);
  test::PutLe(&e, data.size(), 4);
  test::PutLe(&e, data.size(), 4);
  for (unsigned byte : {2u, 1u, 0u, 0u}) PutU8(&e, byte);  // needs 2.1; not deleted
  test::PutLe(&e, 0, 4);                                   // no comment
  test::PutLe(&e, 0, 2);
  std::string short_name = m ? m->name.substr(BaseNameStart(m->name)) : "";
  PutPadded(&e, short_name.substr(0, 12), 13);
  test::PutLe(&e, variable.size(), 2);
  PutU8(&e, 127);         // time zone unknown
  test::PutLe(&e, 0, 2);  // header CRC, filled in below
  e += variable;
  PatchU16(&e, kZooEntrySize - 2, Crc16(e));
  *out += e;
  *out += data;
}

std::string BuildZoo(const std::vector<Member>& members) {
  std::string out = "ZOO 2.10 Archive.\x1A";
  out.resize(20, '\0');
  test::PutLe(&out, kZooTag, 4);
  test::PutLe(&out, 42, 4);
  test::PutLe(&out, static_cast<uint32_t>(-42), 4);
  for (unsigned byte : {2u, 0u, 1u}) PutU8(&out, byte);
  test::PutLe(&out, 0, 4);  // no comment
  test::PutLe(&out, 0, 2);
  PutU8(&out, 0);
  for (const Member& m : members) {
    if (m.type != MemberType::kFile || m.encrypted) Fail("ZOO", m, "only plain files");
    size_t data_at = out.size() + kZooEntrySize + ZooVariablePart(m).size();
    PutZooEntry(&m, data_at + m.data.size(), data_at, &out);
  }
  PutZooEntry(nullptr, 0, 0, &out);
  return out;
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, Format>, 7> kNames = {{
      {"zip", Format::kZip},
      {"arj", Format::kArj},
      {"lzh", Format::kLzh},
      {"arc", Format::kArc},
      {"pak", Format::kPak},
      {"hyp", Format::kHyp},
      {"zoo", Format::kZoo},
  }};
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, format] : kNames) {
    if (lower == name) return format;
  }
  return std::nullopt;
}

std::string Build(Format format, const std::vector<Member>& members) {
  switch (format) {
    case Format::kZip:
      return BuildZip(members);
    case Format::kArj:
      return BuildArj(members);
    case Format::kLzh:
      return BuildLzh(members);
    case Format::kArc:
      return BuildArc("ARC", members);
    case Format::kPak:
      return BuildArc("PAK", members);
    case Format::kHyp:
      return BuildHyp(members);
    case Format::kZoo:
      return BuildZoo(members);
  }
  std::abort();  // every kind is handled above
}

bool WriteFile(const std::string& path, std::string_view bytes, std::string* err) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

std::string Truncate(std::string archive, size_t keep) {
  if (keep < archive.size()) archive.resize(keep);
  return archive;
}

std::string CorruptAt(std::string archive, size_t offset) {
  if (offset >= archive.size()) {
    std::fprintf(stderr, "fixtures: corrupt offset %zu past the end (%zu)\n", offset,
                 archive.size());
    std::abort();
  }
  archive[offset] = static_cast<char>(~archive[offset]);
  return archive;
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xA001u & (0u - (crc & 1)));
  }
  return crc;
}

uint32_t HypChecksum(std::string_view bytes) {
  uint32_t sum = 0;
  for (unsigned char byte : bytes) {
    sum += byte;
    sum = (sum << 1) | (sum >> 31);
  }
  return sum;
}

}  // namespace vz::fixtures
