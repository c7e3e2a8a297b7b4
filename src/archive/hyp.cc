// The HYP member walk. A HYP file has no archive header and no end marker: members simply
// follow one another, so every size read from the file is checked against the file's length
// before it is used, and the walk ends at the first bytes that are not a whole member header.
#include "archive/hyp.h"

#include <algorithm>
#include <optional>
#include <string>

#include "decode/fields.h"
#include "decode/hyp_compressed.h"

namespace vz {
namespace {

constexpr std::size_t kHeaderSize = 22;  // up to and including the name length byte
// A header and the longest name, so that one read takes both.
constexpr std::size_t kHeaderReadAhead = kHeaderSize + 255;
constexpr std::uint8_t kFolderAttribute = 0x10;

struct Header {
  bool stored = false;
  std::uint8_t version = 0;  // of the program that wrote the member (BCD)
  std::uint32_t packed_size = 0;
  std::uint32_t original_size = 0;
  std::uint32_t checksum = 0;
  std::uint8_t attribute = 0;
  std::string name;
  std::uint64_t data_offset = 0;
};

// The member whose header starts at `offset`, or nothing when no whole member is there.
std::optional<Header> ReadHeader(HeaderReader& file, std::uint64_t offset,
                                 std::uint64_t file_size) {
  std::string_view h = file.At(offset, kHeaderSize);
  if (h.size() < kHeaderSize) return std::nullopt;
  bool stored = h[1] == 'S' && h[2] == 'T';
  if (h[0] != 0x1A || !(stored || (h[1] == 'H' && h[2] == 'P'))) return std::nullopt;
  Header m;
  m.stored = stored;
  m.version = static_cast<std::uint8_t>(h[3]);
  m.packed_size = Le32(h, 4);
  m.original_size = Le32(h, 8);
  m.checksum = Le32(h, 16);
  m.attribute = static_cast<std::uint8_t>(h[20]);
  std::size_t name_size = static_cast<unsigned char>(h[21]);
  m.data_offset = offset + kHeaderSize + name_size;
  if (m.data_offset + m.packed_size > file_size) return std::nullopt;
  std::string_view name = file.At(offset + kHeaderSize, name_size);
  if (name.size() < name_size) return std::nullopt;
  m.name = name;
  return m;
}

// The last component of a stored name (DOS `\` or `/`), or empty when it cannot name a file.
std::string PlacedName(const Header& h) {
  if (h.attribute & kFolderAttribute) return "";
  std::size_t cut = h.name.find_last_of("\\/");
  std::string base = cut == std::string::npos ? h.name : h.name.substr(cut + 1);
  if (base == "." || base == ".." || base.find('\0') != std::string::npos) return "";
  return base;
}

ListStatus List(const ArchiveBytes& fd, const std::function<bool(const ArchiveMember&)>& visit) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return ListStatus::kDamaged;
  HeaderReader file(fd, *archive_size, kHeaderReadAhead);
  std::uint64_t offset = 0;
  while (std::optional<Header> h = ReadHeader(file, offset, *archive_size)) {
    ArchiveMember m;
    m.name = h->name;
    m.placed = PlacedName(*h);
    m.size = h->original_size;
    m.decodable = h->stored || HypVersionDecodable(h->version);
    m.locator = offset;
    // A stored member whose two sizes disagree has no right content to give.
    if (h->stored && h->packed_size != h->original_size) m.placed.clear();
    if (!visit(m)) return ListStatus::kStopped;
    offset = h->data_offset + h->packed_size;
  }
  if (offset == 0) return ListStatus::kNotThisKind;
  return offset == *archive_size ? ListStatus::kRead : ListStatus::kDamaged;
}

// Reads the member's stored bytes from `*at` up to `end`, adding them to `*sum` and handing
// them to `out` when there is one.
DecodeStatus ReadStored(const ArchiveBytes& fd, std::uint64_t* at, std::uint64_t end,
                        std::uint32_t* sum, const ByteOutput* out) {
  char buffer[64 * 1024];
  while (*at < end) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - *at, sizeof buffer));
    if (!fd.ReadExactlyAt(*at, buffer, n)) return DecodeStatus::kDamaged;
    std::string_view bytes(buffer, n);
    *sum = HypChecksum(*sum, bytes);
    if (out != nullptr && !(*out)(bytes)) return DecodeStatus::kStopped;
    *at += n;
  }
  return DecodeStatus::kOk;
}

// The checksum covers the member's bytes as stored, compressed or not, and is known only at
// the end: the caller keeps nothing of a damaged member.
DecodeStatus Decode(const ArchiveBytes& fd, const ArchiveMember& member, const ByteOutput& out) {
  std::optional<std::uint64_t> archive_size = fd.Size();
  if (!archive_size) return DecodeStatus::kDamaged;
  HeaderReader file(fd, *archive_size, kHeaderReadAhead);
  std::optional<Header> h = ReadHeader(file, member.locator, *archive_size);
  if (!h || h->original_size != member.size ||
      (h->stored ? h->packed_size != h->original_size : !HypVersionDecodable(h->version))) {
    return DecodeStatus::kDamaged;
  }
  std::uint32_t sum = 0;
  std::uint64_t at = h->data_offset;
  const std::uint64_t end = at + h->packed_size;
  DecodeStatus status;
  if (h->stored) {
    status = ReadStored(fd, &at, end, &sum, &out);
  } else {
    ByteInput in(
        [&](char* buffer, std::size_t n) {
          long got = fd.ReadAt(at, buffer, std::min<std::uint64_t>(n, end - at));
          if (got > 0) {
            sum = HypChecksum(sum, std::string_view(buffer, static_cast<std::size_t>(got)));
            at += static_cast<std::uint64_t>(got);
          }
          return got;
        },
        h->packed_size);
    status = DecodeHypCompressed(in, h->version, h->original_size, out);
    // The decoder stops at the member's size: what it left unread is summed too.
    if (status == DecodeStatus::kOk) status = ReadStored(fd, &at, end, &sum, nullptr);
  }
  if (status != DecodeStatus::kOk) return status;
  return sum == h->checksum ? DecodeStatus::kOk : DecodeStatus::kDamaged;
}

constexpr ArchiveReader kHypReader{List, Decode};

}  // namespace

const ArchiveReader& HypReader() { return kHypReader; }

}  // namespace vz
