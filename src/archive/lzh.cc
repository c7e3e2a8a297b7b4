// The LZH member walk. Each header level stores the same facts differently; a header is read
// whole (at most 1 MB) before any of it is believed, and its checksum or CRC decides whether
// the walk goes on, as it does for lhasa; after one that fails them the walk goes on at the
// next header whose checks hold. An archive whose first header lhasa refuses (old level-0
// headers with no CRC) is read by the looser rules of the fallback extractor instead.
#include "archive/lzh.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "decode/decode_io.h"
#include "decode/fields.h"
#include "decode/lh1.h"
#include "decode/lh2.h"
#include "decode/lh3.h"
#include "decode/lzh_static.h"
#include "decode/lzss.h"

namespace vz {
namespace {

constexpr std::size_t kCommonHeader = 22;  // every header level has at least these bytes
constexpr std::size_t kLevel0Min = 22;     // header length byte with an empty name
constexpr std::size_t kLevel0NoCrcMin = 20;
constexpr std::size_t kLevel1Min = 25;
constexpr std::size_t kLevel2Min = 26;
constexpr std::size_t kLevel3Base = 32;
constexpr std::size_t kMaxHeader = 1 << 20;
// A header is read a few bytes at a time as its fields say how long it is: one read ahead
// most often takes it whole.
constexpr std::size_t kHeaderReadAhead = 4 * 1024;
// The locator's top bit: the archive is read by the fallback extractor's rules.
constexpr std::uint64_t kFallbackRules = std::uint64_t{1} << 63;
// After a header that fails its checks (or bytes before the first one, as a self-extractor's
// stub), the next header is looked for this far on; a header found so is believed only within
// its first kFoundHeaderBytes, and a walk looks again only kMaxResyncs times, so that bytes
// made to look like headers everywhere cost little.
constexpr std::uint64_t kResyncBytes = 64 * 1024;
constexpr std::uint64_t kFoundHeaderBytes = 4 * 1024;
constexpr int kMaxResyncs = 16;

enum class Rules { kLhasa, kFallback };

struct Header {
  std::string method;
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
  std::optional<std::uint16_t> crc;
  std::uint8_t os = 0;
  std::optional<std::string> filename;
  std::optional<std::string> path;
  std::uint64_t data_offset = 0;
};

// Appends `n` bytes read at `offset` to `raw`; false past the end of the file or the ceiling.
bool ReadMore(HeaderReader& file, std::uint64_t offset, std::size_t n, std::string& raw) {
  if (raw.size() + n > kMaxHeader) return false;
  std::string_view bytes = file.At(offset, n);
  if (bytes.size() != n) return false;
  raw += bytes;
  return true;
}

// The extended headers of `raw` from the size field at `offset` (`field` bytes wide): each a
// type byte, its data and the next one's size. False when a size contradicts the header.
bool ReadExtended(std::string& raw, std::size_t offset, int field, Header& h) {
  if (offset + field > raw.size()) return true;
  std::size_t available = raw.size() - offset - field;
  std::optional<std::uint16_t> header_crc;
  while (offset + field <= raw.size()) {
    std::size_t len = LeField(raw, offset, field);
    if (len == 0) break;
    if (len < static_cast<std::size_t>(field) + 1 || len > available) return false;
    std::size_t body = offset + field;
    std::size_t data_len = len - field - 1;
    std::string_view data = std::string_view(raw).substr(body + 1, data_len);
    switch (static_cast<unsigned char>(raw[body])) {
      case 0x00:  // the CRC of the whole header, computed with this field as zero
        if (data_len >= 2) {
          header_crc = Le16(raw, body + 1);
          raw[body + 1] = raw[body + 2] = 0;
        }
        break;
      case 0x01:
        if (data_len >= 1) h.filename = std::string(data);
        break;
      case 0x02: {  // folders, each ended by 0xFF
        if (data_len >= 1) {
          std::string path(data);
          if (path.back() != '\xFF') path += '\xFF';
          std::replace(path.begin(), path.end(), '\xFF', '/');
          h.path = path;
        }
        break;
      }
      default:
        break;
    }
    offset += len;
    available -= len;
  }
  return !header_crc || Crc16Arc(raw) == *header_crc;
}

// Level 0 and 1: a length byte, a checksum byte, the name in the fixed part; level 1 adds
// extended headers after it, whose sizes the packed size includes.
bool ReadLevel01(HeaderReader& file, std::uint64_t pos, int level, Rules rules, std::string& raw,
                 Header& h) {
  std::size_t length = static_cast<unsigned char>(raw[0]);
  std::size_t min = level == 1 ? kLevel1Min : rules == Rules::kLhasa ? kLevel0Min : kLevel0NoCrcMin;
  if (length < min) return false;
  if (!ReadMore(file, pos + raw.size(), length + 2 - raw.size(), raw)) return false;
  if (rules == Rules::kLhasa) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < raw.size(); ++i) sum += static_cast<unsigned char>(raw[i]);
    if ((sum & 0xFF) != static_cast<unsigned char>(raw[1])) return false;
  }
  std::size_t name_len = static_cast<unsigned char>(raw[21]);
  if (min + name_len > length) return false;
  if (length >= kLevel0Min + name_len) {
    h.crc = Le16(raw, 22 + name_len);
  }
  if (name_len > 0) {
    std::string name = raw.substr(22, name_len);
    name = name.substr(0, name.find('\0'));
    std::replace(name.begin(), name.end(), '\\', '/');
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      h.path = name.substr(0, slash + 1);
      name.erase(0, slash + 1);
    }
    h.filename = name;
  }
  if (level == 0) return true;
  h.os = static_cast<std::uint8_t>(raw[24 + name_len]);
  std::size_t ext_start = raw.size() - 2;
  for (std::size_t next = Le16(raw, ext_start); next != 0; next = Le16(raw, raw.size() - 2)) {
    if (next < 3 || h.packed < next) return false;
    h.packed -= next;
    if (!ReadMore(file, pos + raw.size(), next, raw)) return false;
  }
  return ReadExtended(raw, ext_start, 2, h);
}

// The header at `pos`, or nothing where the rules refuse it.
std::optional<Header> ReadHeader(HeaderReader& file, std::uint64_t pos, Rules rules) {
  std::string raw;
  if (!ReadMore(file, pos, kCommonHeader, raw)) return std::nullopt;
  Header h;
  h.method = raw.substr(2, 5);
  h.packed = Le32(raw, 7);
  h.original = Le32(raw, 11);
  int level = static_cast<unsigned char>(raw[20]);
  bool ok = false;
  switch (level) {
    case 0:
    case 1:
      ok = ReadLevel01(file, pos, level, rules, raw, h);
      break;
    case 2: {
      std::size_t length = Le16(raw, 0);
      if (length < kLevel2Min || !ReadMore(file, pos + raw.size(), length - raw.size(), raw)) {
        break;
      }
      h.crc = Le16(raw, 21);
      h.os = static_cast<std::uint8_t>(raw[23]);
      // OS-9/68k writes a length two bytes short.
      if (h.os == 'K' && !ReadMore(file, pos + raw.size(), 2, raw)) break;
      ok = ReadExtended(raw, 24, 2, h);
      break;
    }
    case 3: {
      if (Le16(raw, 0) != 4 || !ReadMore(file, pos + raw.size(), kLevel3Base - raw.size(), raw)) {
        break;
      }
      std::size_t length = Le32(raw, 24);
      if (length < kLevel3Base || !ReadMore(file, pos + raw.size(), length - raw.size(), raw)) {
        break;
      }
      h.crc = Le16(raw, 21);
      h.os = static_cast<std::uint8_t>(raw[23]);
      ok = ReadExtended(raw, 28, 4, h);
      break;
    }
    default:
      break;
  }
  if (!ok) return std::nullopt;
  bool folder = h.method == "-lhd-";
  if (rules == Rules::kLhasa && (folder ? !h.path && !h.filename : !h.filename)) {
    return std::nullopt;
  }
  h.data_offset = pos + raw.size();
  return h;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::string CString(const std::string& s) { return s.substr(0, s.find('\0')); }

// The file name the extractor writes for the member, flat; empty for none.
std::string PlacedName(const Header& h, Rules rules) {
  if (h.method == "-lhd-" || !h.filename) return "";
  std::string name = CString(*h.filename);
  if (rules == Rules::kFallback) {
    std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
  } else {
    // Names from MS-DOS and its kin in capitals only (path included) are written in small
    // letters; a slash left in the name becomes '_'.
    bool dos = h.os == 0 || h.os == 'M' || h.os == 'a' || h.os == '2';
    std::string path = h.path ? CString(*h.path) : "";
    if (dos && std::none_of(path.begin(), path.end(), IsLower) &&
        std::none_of(name.begin(), name.end(), IsLower)) {
      for (char& c : name) {
        if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
      }
    }
    std::replace(name.begin(), name.end(), '/', '_');
  }
  if (name == "." || name == "..") return "";
  return name;
}

bool KnownMethod(const std::string& m) {
  return m == "-lh0-" || m == "-lz4-" || m == "-lzs-" || m == "-lz5-" || m == "-lh1-" ||
         m == "-lh2-" || m == "-lh3-" || m == "-lh4-" || m == "-lh5-" || m == "-lh6-" ||
         m == "-lh7-";
}

bool LooksLzh(std::string_view head) {
  return head.size() >= 7 && head.substr(2, 2) == "-l" && head[6] == '-';
}

// Where the next header whose own checks hold by lhasa's rules starts, from `from` on and
// less than kResyncBytes after it; nullopt when none does.
std::optional<std::uint64_t> NextHeader(const ArchiveBytes& fd, std::uint64_t from,
                                        std::uint64_t size) {
  HeaderReader file(fd, size, 0);
  std::string window(file.At(from, kResyncBytes + 6));
  for (std::size_t i = 0; i + 7 <= window.size() && i < kResyncBytes; ++i) {
    if (!LooksLzh(std::string_view(window).substr(i, 7))) continue;
    std::uint64_t at = from + i;
    HeaderReader candidate(fd, std::min(size, at + kFoundHeaderBytes), kFoundHeaderBytes);
    if (ReadHeader(candidate, at, Rules::kLhasa)) return at;
  }
  return std::nullopt;
}

ListStatus List(const ArchiveBytes& fd, const std::function<bool(const ArchiveMember&)>& visit) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return ListStatus::kDamaged;
  HeaderReader file(fd, *archive_size, kHeaderReadAhead);
  // The archive starts with a header lhasa reads, or one the looser rules of the fallback
  // extractor read; else at the first header lhasa reads within its first kResyncBytes (after
  // a stub, or a first header that fails its checks).
  bool looks = LooksLzh(file.At(0, 7));
  Rules rules = Rules::kLhasa;
  std::uint64_t pos = 0;
  bool damaged = false;
  if (!looks || !ReadHeader(file, 0, Rules::kLhasa)) {
    if (looks && ReadHeader(file, 0, Rules::kFallback)) {
      rules = Rules::kFallback;
    } else if (std::optional<std::uint64_t> found = NextHeader(fd, 1, *archive_size)) {
      pos = *found;
      damaged = looks;
    } else {
      return looks ? ListStatus::kDamaged : ListStatus::kNotThisKind;
    }
  }
  int resyncs = 0;
  while (pos < *archive_size) {
    std::string_view first = file.At(pos, 1);
    if (first.empty()) return ListStatus::kDamaged;
    if (first[0] == 0) return damaged ? ListStatus::kDamaged : ListStatus::kRead;
    std::optional<Header> h = ReadHeader(file, pos, rules);
    // A header that fails its checks is passed over for the next one whose checks hold.
    if (!h && rules == Rules::kLhasa && resyncs++ < kMaxResyncs) {
      damaged = true;
      std::optional<std::uint64_t> found = NextHeader(fd, pos + 1, *archive_size);
      if (!found) return ListStatus::kDamaged;
      pos = *found;
      continue;
    }
    if (!h) return ListStatus::kDamaged;
    ArchiveMember m;
    m.name = (h->path ? *h->path : "") + (h->filename ? *h->filename : "");
    m.placed = PlacedName(*h, rules);
    m.size = h->original;
    m.decodable = KnownMethod(h->method);
    if (!m.decodable) {
      // The id as the archive spells it, each byte that would not print shown as `?`.
      for (char c : h->method) m.method += c >= 0x20 && c < 0x7F ? c : '?';
    }
    if (h->crc) {
      m.check = ArchiveMember::Check::kCrc16;
      m.crc = *h->crc;
    }
    m.locator = pos | (rules == Rules::kFallback ? kFallbackRules : 0);
    if (!visit(m)) return ListStatus::kStopped;
    if (h->packed > *archive_size - h->data_offset) return ListStatus::kDamaged;
    pos = h->data_offset + h->packed;
  }
  return damaged ? ListStatus::kDamaged : ListStatus::kRead;
}

// Stored data: the first `size` bytes of the input.
DecodeStatus Copy(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  std::string buffer(64 * 1024, '\0');
  while (size > 0) {
    std::size_t n = in.Read(buffer.data(), std::min<std::uint64_t>(size, buffer.size()));
    if (n == 0) return DecodeStatus::kDamaged;
    if (!out(std::string_view(buffer.data(), n))) return DecodeStatus::kStopped;
    size -= n;
  }
  return DecodeStatus::kOk;
}

DecodeStatus DecodeMethod(const std::string& method, ByteInput& in, std::uint64_t size,
                          const ByteOutput& out) {
  if (method == "-lh0-" || method == "-lz4-") return Copy(in, size, out);
  if (method == "-lzs-") return DecodeLzs(in, size, out);
  if (method == "-lz5-") return DecodeLz5(in, size, out);
  if (method == "-lh1-") return DecodeLh1(in, size, out);
  if (method == "-lh2-") return DecodeLh2(in, size, out);
  if (method == "-lh3-") return DecodeLh3(in, size, out);
  if (method == "-lh4-") return DecodeLzhStatic(in, size, kLh4, out);
  if (method == "-lh5-") return DecodeLzhStatic(in, size, kLh5, out);
  if (method == "-lh6-") return DecodeLzhStatic(in, size, kLh6, out);
  if (method == "-lh7-") return DecodeLzhStatic(in, size, kLh7, out);
  return DecodeStatus::kDamaged;
}

DecodeStatus Decode(const ArchiveBytes& fd, const ArchiveMember& member, const ByteOutput& out) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return DecodeStatus::kDamaged;
  Rules rules = member.locator & kFallbackRules ? Rules::kFallback : Rules::kLhasa;
  std::uint64_t pos = member.locator & ~kFallbackRules;
  HeaderReader file(fd, *archive_size, kHeaderReadAhead);
  std::optional<Header> h = ReadHeader(file, pos, rules);
  if (!h || h->original != member.size) return DecodeStatus::kDamaged;
  std::uint64_t at = h->data_offset;
  std::uint64_t end = at + std::min(h->packed, *archive_size - at);
  ByteInput in(
      [&](char* buffer, std::size_t n) {
        long got = fd.ReadAt(at, buffer, std::min<std::uint64_t>(n, end - at));
        if (got > 0) at += static_cast<std::uint64_t>(got);
        return got;
      },
      end - at);
  std::uint16_t crc = 0;
  ByteOutput checked = [&](std::string_view bytes) {
    crc = Crc16Arc(bytes, crc);
    return out(bytes);
  };
  DecodeStatus status = DecodeMethod(h->method, in, h->original, checked);
  if (status == DecodeStatus::kOk && h->crc && crc != *h->crc) return DecodeStatus::kDamaged;
  return status;
}

constexpr ArchiveReader kLzhReader{List, Decode};

}  // namespace

const ArchiveReader& LzhReader() { return kLzhReader; }

}  // namespace vz
