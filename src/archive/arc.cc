// The ARC container. Members follow one another, each header beginning 0x1A and a method
// byte, method 0 ending the archive (PAK's comment records after that end are not read). The
// header then holds a 13-byte name (NUL-terminated), the packed size, date, time, CRC-16 and,
// except for method 1, the original size: 29 bytes, or 25 for method 1. A self-extracting
// archive has up to three bytes before the first header. There is no way to resynchronise:
// a header that does not begin with 0x1A ends the member list as damaged. A method byte with
// its top bit set is the Acorn variant, whose header has 12 more bytes (the load and execution
// addresses and the attributes): its methods are ARC's 1 to 9, and 127, compress's LZW with
// no run-length stage, whose first byte gives the largest code size. A folder of that variant
// (file type 0xDDC) holds its members as an archive of their own, which the ARC tool places
// as one file, and so do we. Names are placed as the ARC tool writes them (the top bit of
// every byte dropped, a NUL from that ending the name, `/` made `_`, the case kept); members
// of the two PAK-only methods as the tool that reads those writes them.
#include "archive/arc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "decode/arc_crunched.h"
#include "decode/arc_lzw.h"
#include "decode/arc_packed.h"
#include "decode/arc_squashed.h"
#include "decode/arc_squeezed.h"
#include "decode/arc_stored.h"
#include "decode/crush.h"
#include "decode/decode_io.h"
#include "decode/distill.h"
#include "decode/fields.h"

namespace vz {

namespace {

constexpr unsigned char kMark = 0x1A;
constexpr std::size_t kNameBytes = 13;
constexpr std::size_t kHeaderBytes = 29;
constexpr std::size_t kOldHeaderBytes = 25;
constexpr std::size_t kAcornExtraBytes = 12;
constexpr std::size_t kMostLeadingBytes = 3;
constexpr unsigned kCompressMethod = 127;  // the Acorn variant's Unix compress

struct Header {
  unsigned method = 0;  // 0: the end of the archive
  bool acorn = false;
  char name[kNameBytes] = {};
  std::uint32_t packed = 0;
  std::uint16_t crc = 0;
  std::uint32_t original = 0;
  std::uint64_t data = 0;  // where the packed bytes begin
};

enum class Read {
  kHeader,
  kEnd,
  kBroken,  // no whole header there
  kCut,     // a header whose data runs past the end of the file
};

// The header at `at`, its data checked to lie within the file.
Read ReadHeader(HeaderReader& file, std::uint64_t at, std::uint64_t file_size, Header* h) {
  std::string_view b = file.At(at, kHeaderBytes + kAcornExtraBytes);
  if (b.size() < 2 || static_cast<unsigned char>(b[0]) != kMark) return Read::kBroken;
  unsigned kind = static_cast<unsigned char>(b[1]);
  h->acorn = (kind & 0x80) != 0;
  h->method = kind & 0x7F;
  if (h->method == 0) return Read::kEnd;
  std::size_t length = h->method == 1 ? kOldHeaderBytes : kHeaderBytes;
  if (h->acorn) length += kAcornExtraBytes;
  if (b.size() < length) return Read::kBroken;
  std::memcpy(h->name, b.data() + 2, kNameBytes);
  h->packed = Le32(b, 15);
  h->crc = Le16(b, 23);
  h->original = h->method == 1 ? h->packed : Le32(b, 25);
  h->data = at + length;
  if (h->data + h->packed > file_size) return Read::kCut;
  return Read::kHeader;
}

// The name the ARC tool writes the member under; empty where it can write none.
std::string ArcToolName(const char (&raw)[kNameBytes]) {
  std::string name;
  for (std::size_t i = 0; i + 1 < kNameBytes; ++i) {
    char c = static_cast<char>(raw[i] & 0x7F);
    if (c == 0) break;
    name += c == '/' ? '_' : c;
  }
  if (name == "." || name == "..") return "";
  return name;
}

// The characters of Windows code page 1252 at 0x80 to 0x9F (the C1 controls where it has
// none); above, it is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(char16_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The name the PAK-method tool writes: at most 12 characters, `/` made `_`, the part after
// the last `\`, bytes above 127 read as Windows-1252 (what that tool guesses for DOS names
// of Western text; it guesses the code page from the names, so an unusual name may differ).
std::string PakToolName(const char (&raw)[kNameBytes]) {
  std::string name;
  for (std::size_t i = 0; i + 1 < kNameBytes && raw[i] != 0; ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == '\\') {
      name.clear();
    } else if (c == '/') {
      name += '_';
    } else if (c >= 0x80 && c < 0xA0) {
      AppendUtf8(kCp1252High[c - 0x80], &name);
    } else {
      AppendUtf8(c, &name);
    }
  }
  if (name == "." || name == "..") return "";
  return name;
}

bool ArcToolReads(unsigned method) { return method <= 9 || method == kCompressMethod; }
bool PakOnly(unsigned method) { return method == 10 || method == 11; }

// Whether our decoders read the method: 1 to 11, and of the Acorn variant 1 to 9 and 127.
bool WeDecode(const Header& h) {
  return h.acorn ? h.method <= 9 || h.method == kCompressMethod : h.method <= 11;
}

ArchiveMember MemberOf(const Header& h, std::uint64_t at, bool pak) {
  ArchiveMember m;
  m.name.assign(h.name, strnlen(h.name, kNameBytes));
  m.size = h.original;
  m.locator = at;
  m.decodable = WeDecode(h);
  if (!m.decodable) m.method = "method " + std::to_string(h.method | (h.acorn ? 0x80 : 0));
  m.check = ArchiveMember::Check::kCrc16;
  m.crc = h.crc;
  if (ArcToolReads(h.method)) {
    m.placed = ArcToolName(h.name);
  } else if (pak && PakOnly(h.method) && !h.acorn) {
    m.placed = PakToolName(h.name);
  }
  return m;
}

ListStatus List(const ArchiveBytes& fd, bool pak,
                const std::function<bool(const ArchiveMember& member)>& visit) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return ListStatus::kNotThisKind;
  // One read takes the leading bytes and the first header after them.
  HeaderReader file(fd, *archive_size, kMostLeadingBytes + kHeaderBytes + kAcornExtraBytes);
  std::string_view lead = file.At(0, kMostLeadingBytes + 1);
  std::size_t mark = lead.find(static_cast<char>(kMark));
  if (mark == std::string_view::npos) return ListStatus::kNotThisKind;
  std::uint64_t at = mark;
  Header h;
  Read r = ReadHeader(file, at, *archive_size, &h);
  if (r == Read::kBroken) return ListStatus::kNotThisKind;
  // Every member takes at least a header's bytes, so the walk ends within the file.
  for (;;) {
    if (r == Read::kEnd) return ListStatus::kRead;
    if (r != Read::kHeader) return ListStatus::kDamaged;
    if (!visit(MemberOf(h, at, pak))) return ListStatus::kStopped;
    at = h.data + h.packed;
    r = ReadHeader(file, at, *archive_size, &h);
  }
}

DecodeStatus DecodeMethod(const Header& h, ByteInput& in, const ByteOutput& out) {
  switch (h.method) {
    case 1:
    case 2:
      return DecodeArcStored(in, h.original, out);
    case 3:
      return DecodeArcPacked(in, h.original, out);
    case 4:
      return DecodeArcSqueezed(in, h.original, out);
    case 5:
    case 6:
    case 7:
    case 8:
      return DecodeArcCrunched(static_cast<int>(h.method), in, h.original, out);
    case 9:
      return DecodeArcSquashed(in, h.original, out);
    case 10:
      return DecodeCrushed(in, h.original, out);
    case 11:
      return DecodeDistilled(in, h.original, out);
    case kCompressMethod:
      return DecodeArcDynamicLzw(in, in.Get(), false, h.original, out);
    default:
      return DecodeStatus::kDamaged;
  }
}

DecodeStatus Decode(const ArchiveBytes& fd, const ArchiveMember& member, const ByteOutput& out) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return DecodeStatus::kDamaged;
  HeaderReader file(fd, *archive_size, 0);
  Header h;
  if (ReadHeader(file, member.locator, *archive_size, &h) != Read::kHeader || !WeDecode(h) ||
      h.original != member.size) {
    return DecodeStatus::kDamaged;
  }
  std::uint64_t next = h.data;
  ByteInput in(
      [&fd, &next](char* buffer, std::size_t n) {
        long got = fd.ReadAt(next, buffer, n);
        if (got > 0) next += static_cast<std::uint64_t>(got);
        return got;
      },
      h.packed);
  std::uint16_t crc = 0;
  std::uint64_t produced = 0;
  bool over = false;
  ByteOutput checked = [&](std::string_view bytes) {
    produced += bytes.size();
    if (produced > h.original) {
      over = true;
      return false;
    }
    crc = Crc16Arc(bytes, crc);
    return out(bytes);
  };
  DecodeStatus status = DecodeMethod(h, in, checked);
  if (over) return DecodeStatus::kDamaged;
  if (status != DecodeStatus::kOk) return status;
  return produced == h.original && crc == h.crc ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

ListStatus ListArc(const ArchiveBytes& fd,
                   const std::function<bool(const ArchiveMember& member)>& visit) {
  return List(fd, false, visit);
}

ListStatus ListPak(const ArchiveBytes& fd,
                   const std::function<bool(const ArchiveMember& member)>& visit) {
  return List(fd, true, visit);
}

constexpr ArchiveReader kArcReader{ListArc, Decode};
constexpr ArchiveReader kPakReader{ListPak, Decode};

}  // namespace

const ArchiveReader& ArcReader() { return kArcReader; }
const ArchiveReader& PakReader() { return kPakReader; }

}  // namespace vz
