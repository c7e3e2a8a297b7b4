// The ARJ member walk. An archive may follow a self-extracting program, so the first header
// is searched for as arj searches: the first place in the first 16 MiB holding the header id,
// a size no larger than a header may be and that header's own CRC-32. That header is the
// archive's main header whatever it says; member headers then follow one another, each
// checked by its CRC, until one of size 0 ends the archive.
#include "archive/arj.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decode/arj_fastest.h"
#include "decode/fields.h"
#include "decode/lzh_static.h"

namespace vz {
namespace {

constexpr unsigned char kId0 = 0x60, kId1 = 0xEA;
constexpr std::size_t kMaxHeader = 2600;        // the largest basic header arj reads
constexpr std::uint64_t kSearchEnd = 1u << 24;  // a first header starts before this offset
constexpr std::size_t kFixedPart = 30;          // basic header fields before the extra data
constexpr std::size_t kMaxName = 255;           // the longest name a Linux folder holds

// Header flags.
constexpr std::uint8_t kGarbled = 0x01;    // garbled with a password
constexpr std::uint8_t kContinued = 0x08;  // the rest of a file begun in an earlier volume

// File types.
constexpr std::uint8_t kBinary = 0, kText = 1;

// Hosts whose names arj cuts at their last `/` itself, whatever the header's cut offset.
constexpr std::uint8_t kUnix = 2, kNext = 8;

// Methods 1 to 3 share one coding; 4 has its own.
enum Method : std::uint8_t { kStored = 0, kFastest = 4 };

// One header as the archive holds it.
struct Header {
  std::uint64_t offset = 0;       // of its id
  std::uint64_t data_offset = 0;  // of the member's data, after the extended headers
  std::uint8_t host = 0;
  std::uint8_t flags = 0;
  std::uint8_t method = 0;
  std::uint8_t type = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t original_size = 0;
  std::uint32_t crc = 0;
  std::uint16_t cut = 0;           // where the name proper starts after its path
  std::uint8_t first_chapter = 0;  // of a chapter archive: the chapters the member lives in
  std::uint8_t last_chapter = 0;   // (of the main header: the archive's current chapter)
  std::string name;
  bool whole = false;  // the fixed fields and the name are all inside the header
};

enum class Read { kHeader, kEnd, kBroken };

// A walk over the member list reads far ahead; the decoding of one member reads its header,
// most often a few hundred bytes, and its data through a reader of its own.
constexpr std::size_t kListReadAhead = 64 * 1024;
constexpr std::size_t kHeaderReadAhead = 4 * 1024;

// Checks the extended headers after a basic header (each a size, bytes and their CRC-32,
// ended by size 0) and sets where the member's data starts.
bool SkipExtended(HeaderReader& file, std::uint64_t at, Header* h) {
  for (;;) {
    std::string_view size = file.At(at, 2);
    if (size.size() < 2) return false;
    at += 2;
    std::size_t n = Le16(size);
    if (n == 0) break;
    std::string_view extended = file.At(at, n + 4);
    if (extended.size() < n + 4 || Crc32(extended.substr(0, n)) != Le32(extended, n)) {
      return false;
    }
    at += n + 4;
  }
  h->data_offset = at;
  return true;
}

// The basic header whose body (size and CRC already read and checked) is `body`.
void ParseBody(std::string_view body, Header* h) {
  if (body.size() < kFixedPart) return;
  auto byte = [body](std::size_t at) { return static_cast<std::uint8_t>(body[at]); };
  std::size_t first_size = byte(0);  // fixed fields and extra data, before the name
  h->host = byte(3);
  h->flags = byte(4);
  h->method = byte(5);
  h->type = byte(6);
  h->packed_size = Le32(body, 12);
  h->original_size = Le32(body, 16);
  h->crc = Le32(body, 20);
  h->cut = Le16(body, 24);
  h->first_chapter = byte(28);
  h->last_chapter = byte(29);
  if (first_size < kFixedPart || first_size > body.size()) return;
  std::string_view name = body.substr(first_size);
  h->name = name.substr(0, name.find('\0'));
  h->whole = true;
}

// The header at `at`: an id, a size (0 at the end of the archive), the body and its CRC,
// the extended headers.
Read ReadHeaderAt(HeaderReader& file, std::uint64_t at, Header* h) {
  std::string_view head = file.At(at, 4);
  if (head.size() < 4 || static_cast<unsigned char>(head[0]) != kId0 ||
      static_cast<unsigned char>(head[1]) != kId1) {
    return Read::kBroken;
  }
  std::size_t size = Le16(head, 2);
  if (size == 0) return Read::kEnd;
  if (size > kMaxHeader) return Read::kBroken;
  std::string_view body = file.At(at + 4, size + 4);
  if (body.size() < size + 4 || Crc32(body.substr(0, size)) != Le32(body, size)) {
    return Read::kBroken;
  }
  *h = Header();
  h->offset = at;
  ParseBody(body.substr(0, size), h);
  if (size < kFixedPart || !SkipExtended(file, at + 4 + size + 4, h)) return Read::kBroken;
  return Read::kHeader;
}

// The bytes of the search done on header CRCs before it gives up: a self-extracting
// program holds the id by chance a few times at most, and a file built of ids must not
// cost seconds.
constexpr std::uint64_t kSearchCrcBudget = 64u << 20;

// Whether a header of correct CRC starts at `p` in `window` (the id already seen there).
bool HeaderStartsAt(std::string_view window, std::size_t p, std::uint64_t* budget) {
  if (p + 4 > window.size()) return false;
  std::size_t size = Le16(window, p + 2);
  // Only a header with room for its fields, its name starting inside it, is weighed: arj
  // would take a shorter one and then fail on it.
  if (size < kFixedPart || size > kMaxHeader || p + 4 + size + 4 > window.size() ||
      static_cast<unsigned char>(window[p + 4]) < kFixedPart ||
      static_cast<unsigned char>(window[p + 4]) > size || *budget < size) {
    return false;
  }
  *budget -= size;
  return Crc32(window.substr(p + 4, size)) == Le32(window, p + 4 + size);
}

// The offset of the first header, searched for as arj searches.
std::optional<std::uint64_t> FindFirstHeader(const ArchiveBytes& fd, std::uint64_t file_size) {
  constexpr std::size_t kStep = 64 * 1024;
  std::vector<char> buffer(kStep + 4 + kMaxHeader + 4);
  std::uint64_t budget = kSearchCrcBudget;
  std::uint64_t end = std::min(file_size, kSearchEnd);
  for (std::uint64_t at = 0; at < end; at += kStep) {
    long n = fd.ReadAt(at, buffer.data(), buffer.size());
    if (n < 2) return std::nullopt;
    std::string_view window(buffer.data(), static_cast<std::size_t>(n));
    std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, end - at));
    for (std::size_t p = 0; p < last && p + 1 < window.size(); ++p) {
      const void* hit = std::memchr(window.data() + p, kId0, last - p);
      if (hit == nullptr) break;
      p = static_cast<std::size_t>(static_cast<const char*>(hit) - window.data());
      if (p + 1 < window.size() && static_cast<unsigned char>(window[p + 1]) == kId1 &&
          HeaderStartsAt(window, p, &budget)) {
        return at + p;
      }
    }
  }
  return std::nullopt;
}

// The name `arj e` writes the member under, reduced to the plain file the flat extraction
// keeps; empty when it writes none.
std::string PlacedName(const Header& h, std::uint8_t chapter) {
  if (!h.whole || (h.type != kBinary && h.type != kText) || (h.flags & kContinued)) return "";
  // A chapter archive gives the members of its current chapter.
  if (chapter != 0 && h.last_chapter < chapter && h.first_chapter <= chapter) return "";
  std::string_view path = h.name;
  if (h.host == kUnix || h.host == kNext) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  } else {
    if (h.cut > path.size()) return "";
    path.remove_prefix(h.cut);
  }
  // arj never finishes a name that starts with a dot.
  if (path.empty() || path[0] == '.') return "";
  std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (base.empty() || base.size() > kMaxName || base == "." || base == "..") return "";
  return std::string(base);
}

bool Decodable(std::uint8_t method) { return method <= kFastest; }

ListStatus List(const ArchiveBytes& fd, const std::function<bool(const ArchiveMember&)>& visit) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return ListStatus::kDamaged;
  std::optional<std::uint64_t> first = FindFirstHeader(fd, *archive_size);
  if (!first) return ListStatus::kNotThisKind;
  HeaderReader file(fd, *archive_size, kListReadAhead);
  Header main;
  if (ReadHeaderAt(file, *first, &main) != Read::kHeader) return ListStatus::kDamaged;
  std::uint8_t chapter = main.last_chapter;
  std::uint64_t at = main.data_offset;
  for (;;) {
    Header h;
    Read r = ReadHeaderAt(file, at, &h);
    if (r == Read::kEnd) return ListStatus::kRead;
    if (r == Read::kBroken) return ListStatus::kDamaged;
    ArchiveMember m;
    m.name = h.name;
    m.placed = PlacedName(h, chapter);
    m.size = h.original_size;
    m.encrypted = (h.flags & kGarbled) != 0;
    m.decodable = Decodable(h.method);
    if (!m.decodable) m.method = "method " + std::to_string(h.method);
    m.locator = h.offset;
    m.check = ArchiveMember::Check::kCrc32;
    m.crc = h.crc;
    if (!visit(m)) return ListStatus::kStopped;
    at = h.data_offset + h.packed_size;
  }
}

// Hands on what the decoder writes, keeping the CRC-32 of it.
struct CrcOutput {
  const ByteOutput& out;
  std::uint32_t crc = 0;
  bool operator()(std::string_view bytes) {
    crc = Crc32(bytes, crc);
    return out(bytes);
  }
};

DecodeStatus CopyStored(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  char buffer[64 * 1024];
  for (std::uint64_t left = size; left > 0;) {
    std::size_t n =
        in.Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer)));
    if (n == 0) return DecodeStatus::kDamaged;
    if (!out(std::string_view(buffer, n))) return DecodeStatus::kStopped;
    left -= n;
  }
  return DecodeStatus::kOk;
}

DecodeStatus Decode(const ArchiveBytes& fd, const ArchiveMember& member, const ByteOutput& out) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return DecodeStatus::kDamaged;
  HeaderReader file(fd, *archive_size, kHeaderReadAhead);
  Header h;
  if (ReadHeaderAt(file, member.locator, &h) != Read::kHeader || h.original_size != member.size ||
      (h.flags & kGarbled) || !Decodable(h.method)) {
    return DecodeStatus::kDamaged;
  }
  std::uint64_t at = h.data_offset;
  std::uint64_t end = std::min<std::uint64_t>(*archive_size, h.data_offset + h.packed_size);
  ByteInput in(
      [&fd, &at, end](char* buffer, std::size_t n) -> long {
        long got =
            fd.ReadAt(at, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(n, end - at)));
        if (got > 0) at += static_cast<std::uint64_t>(got);
        return got;
      },
      end - at);
  CrcOutput crc{out};
  ByteOutput checked = std::ref(crc);
  DecodeStatus status;
  if (h.method == kStored) {
    if (h.packed_size != h.original_size) return DecodeStatus::kDamaged;
    status = CopyStored(in, h.original_size, checked);
  } else if (h.method == kFastest) {
    status = DecodeArjFastest(in, h.original_size, checked);
  } else {
    status = DecodeLzhStatic(in, h.original_size, kArjStatic, checked);
  }
  if (status != DecodeStatus::kOk) return status;
  return crc.crc == h.crc ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

constexpr ArchiveReader kArjReader{List, Decode};

}  // namespace

const ArchiveReader& ArjReader() { return kArjReader; }

}  // namespace vz
