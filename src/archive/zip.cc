// ZIP archives as `unzip -j` reads them: the end record found searching back through the
// comment, the central directory as the list of members, offsets corrected by the bytes of a
// self-extractor's stub, each member's data found through its local header, and the name a
// member is placed under made the way unzip makes it on Linux.
#include "archive/zip.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "decode/bzip2.h"
#include "decode/deflate64.h"
#include "decode/explode.h"
#include "decode/fields.h"
#include "decode/inflate.h"
#include "decode/lzma.h"
#include "decode/unreduce.h"
#include "decode/unshrink.h"
#include "os/files.h"

namespace vz {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The end record, the longest comment after it and a ZIP64 locator before it.
constexpr std::size_t kTailSize = kEndSize + 65535 + kZip64LocatorSize;
// Enough for the end record and the directory of a small archive with no comment.
constexpr std::size_t kFirstTailSize = 4096;

// Hosts ("version made by", high byte) as the application note numbers them.
constexpr int kHostFat = 0;
constexpr int kHostVms = 2;
constexpr int kHostUnix = 3;
constexpr int kHostAtari = 5;
constexpr int kHostHpfs = 6;
constexpr int kHostNtfs = 11;
constexpr int kHostBeos = 16;
constexpr int kHostAtheos = 30;
// unzip skips a member that needs a later version of the format than this; of those, only
// LZMA members are ours to decode.
constexpr int kMaxVersionNeeded = 46;

constexpr std::uint16_t kDeflate64 = 9;
constexpr std::uint16_t kBzip2 = 12;
constexpr std::uint16_t kLzma = 14;

constexpr std::uint16_t kFlagEncrypted = 1;
constexpr std::uint16_t kFlagDescriptor = 8;

// Where the central directory is, and how far the recorded offsets are off.
struct Directory {
  std::uint64_t file_size = 0;
  std::uint64_t start = 0;    // position of the first central header
  std::uint64_t entries = 0;  // as the end record gives it
  bool zip64 = false;
  std::int64_t extra = 0;  // bytes before the archive proper: added to recorded offsets
  std::string tail;        // the file's last bytes, from `tail_at`
  std::uint64_t tail_at = 0;
};

enum class Found { kDirectory, kNoEnd, kNoDirectory };

bool SigAt(const Directory& d, const ArchiveBytes& f, std::uint64_t at, std::uint32_t sig) {
  if (at + 4 > d.file_size) return false;
  char b[4];
  if (at >= d.tail_at) {
    std::memcpy(b, d.tail.data() + (at - d.tail_at), 4);
  } else if (!f.ReadExactlyAt(at, b, 4)) {
    return false;
  }
  return Le32(std::string_view(b, sizeof b)) == sig;
}

// The end record's ZIP64 counterpart, when a locator stands right before the end record: at
// the place the locator gives, or right before the locator where a stub moved it.
bool ReadZip64End(const ArchiveBytes& f, Directory* d, std::uint64_t end_at, std::uint64_t* cd_size,
                  std::uint64_t* cd_offset, std::uint64_t* real_end) {
  if (end_at < d->tail_at + kZip64LocatorSize + kZip64EndSize) return false;
  std::string_view loc = std::string_view(d->tail).substr(end_at - kZip64LocatorSize - d->tail_at);
  if (Le32(loc) != kZip64LocatorSig) return false;
  char rec[kZip64EndSize];
  std::string_view record(rec, sizeof rec);
  std::uint64_t at = Le64(loc, 8);
  if (at > d->file_size || !f.ReadExactlyAt(at, rec, sizeof rec) || Le32(record) != kZip64EndSig) {
    at = end_at - kZip64LocatorSize - kZip64EndSize;
    if (!f.ReadExactlyAt(at, rec, sizeof rec) || Le32(record) != kZip64EndSig) return false;
  }
  d->entries = Le64(record, 32);
  *cd_size = Le64(record, 40);
  *cd_offset = Le64(record, 48);
  *real_end = at;
  d->zip64 = true;
  return true;
}

// Finds the end record (the last one in the file's last 64 KB) and, through it, the central
// directory, correcting its offset by the stub's length as unzip does.
Found FindDirectory(const ArchiveBytes& f, Directory* d) {
  std::optional<std::uint64_t> archive_size = f.Size();
  if (!archive_size) return Found::kNoEnd;
  d->file_size = *archive_size;
  // The last `span` bytes, searched back from the end: the first end record found there is
  // the one the whole tail would give. A short tail is read first, as most archives have
  // no comment; the whole one where it holds no end record, or not the room for a ZIP64
  // locator before it.
  std::size_t i = 0;
  bool found = false;
  for (std::uint64_t span : {kFirstTailSize, kTailSize}) {
    std::uint64_t want = std::min<std::uint64_t>(*archive_size, span);
    d->tail_at = *archive_size - want;
    d->tail.resize(static_cast<std::size_t>(want));
    if (!f.ReadExactlyAt(d->tail_at, d->tail.data(), d->tail.size())) return Found::kNoEnd;
    if (d->tail.size() < kEndSize) return Found::kNoEnd;
    i = d->tail.size() - kEndSize + 1;
    std::string_view t(d->tail);
    do {
      --i;
    } while (i > 0 && Le32(t, i) != kEndSig);
    found = Le32(t, i) == kEndSig;
    bool whole = d->tail_at == 0 || span == kTailSize;
    if (whole || (found && i >= kZip64LocatorSize + kZip64EndSize)) break;
  }
  if (!found) return Found::kNoEnd;
  std::string_view end = std::string_view(d->tail).substr(i);
  std::uint64_t end_at = d->tail_at + i;
  d->entries = Le16(end, 10);
  std::uint64_t cd_size = Le32(end, 12);
  std::uint64_t cd_offset = Le32(end, 16);
  std::uint64_t real_end = end_at;
  ReadZip64End(f, d, end_at, &cd_size, &cd_offset, &real_end);
  if (cd_offset > d->file_size || cd_size > d->file_size) return Found::kNoDirectory;
  d->extra = static_cast<std::int64_t>(real_end) - static_cast<std::int64_t>(cd_offset + cd_size);
  if (d->extra > 0 && cd_offset == 0 && cd_size != 0) {
    cd_offset = static_cast<std::uint64_t>(d->extra);
    d->extra = 0;
  }
  // Where the offsets do not lead to the directory, they are taken as they stand.
  std::int64_t at = static_cast<std::int64_t>(cd_offset) + d->extra;
  if (at < 0 || !SigAt(*d, f, static_cast<std::uint64_t>(at), kCentralSig)) {
    d->extra = 0;
    at = static_cast<std::int64_t>(cd_offset);
    // An archive of no members has no directory to find.
    if (d->entries == 0 && cd_size == 0) {
      d->start = cd_offset;
      return Found::kDirectory;
    }
    if (!SigAt(*d, f, cd_offset, kCentralSig)) return Found::kNoDirectory;
  }
  d->start = static_cast<std::uint64_t>(at);
  return Found::kDirectory;
}

// One central header, the fields the reader decides on.
struct CentralEntry {
  int host = 0;
  int version_made = 0;
  int version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint32_t external = 0;
  std::uint64_t local_offset = 0;
  std::string name;
};

// The sizes and offset an entry's ZIP64 extra field holds for those its header saturates.
void ApplyZip64Extra(std::string_view extra, CentralEntry* e) {
  while (extra.size() >= 4) {
    std::uint16_t id = Le16(extra);
    std::size_t len = Le16(extra, 2);
    if (len > extra.size() - 4) return;
    if (id == 0x0001) {
      std::string_view v = extra.substr(4, len);
      auto take = [&v](std::uint64_t* field) {
        if (*field != 0xFFFFFFFF || v.size() < 8) return;
        *field = Le64(v);
        v.remove_prefix(8);
      };
      take(&e->size);
      take(&e->packed);
      take(&e->local_offset);
      return;
    }
    extra.remove_prefix(4 + len);
  }
}

// Reads one central header from `in`; false where the directory ends or breaks off.
bool ReadCentral(ByteInput& in, CentralEntry* e, std::string* scratch) {
  char raw[kCentralSize];
  std::string_view h(raw, sizeof raw);
  if (in.Read(raw, sizeof raw) != sizeof raw || Le32(h) != kCentralSig) return false;
  e->version_made = static_cast<unsigned char>(h[4]);
  e->host = static_cast<unsigned char>(h[5]);
  e->version_needed = static_cast<unsigned char>(h[6]);
  e->flags = Le16(h, 8);
  e->method = Le16(h, 10);
  e->crc = Le32(h, 16);
  e->packed = Le32(h, 20);
  e->size = Le32(h, 24);
  std::size_t name_len = Le16(h, 28);
  std::size_t extra_len = Le16(h, 30);
  std::size_t comment_len = Le16(h, 32);
  e->external = Le32(h, 38);
  e->local_offset = Le32(h, 42);
  e->name.resize(name_len);
  if (in.Read(e->name.data(), name_len) != name_len) return false;
  scratch->resize(std::max(extra_len, comment_len));
  if (in.Read(scratch->data(), extra_len) != extra_len) return false;
  if (e->size == 0xFFFFFFFF || e->packed == 0xFFFFFFFF || e->local_offset == 0xFFFFFFFF) {
    ApplyZip64Extra(std::string_view(scratch->data(), extra_len), e);
  }
  return in.Read(scratch->data(), comment_len) == comment_len;
}

// What a name in a DOS code page becomes: unzip takes names from DOS and OS/2 hosts as code
// page 850 and turns them into ISO 8859-1 (0x98 becomes 0xFF, which is then dropped).
constexpr std::array<unsigned char, 128> kOemToIso = {
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7, 0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5,
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9, 0xff, 0xd6, 0xdc, 0xf8, 0xa3, 0xd8, 0xd7, 0x83,
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba, 0xbf, 0xae, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb,
    0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xc1, 0xc2, 0xc0, 0xa9, 0xa6, 0xa6, 0x2b, 0x2b, 0xa2, 0xa5, 0x2b,
    0x2b, 0x2d, 0x2d, 0x2b, 0x2d, 0x2b, 0xe3, 0xc3, 0x2b, 0x2b, 0x2d, 0x2d, 0xa6, 0x2d, 0x2b, 0xa4,
    0xf0, 0xd0, 0xca, 0xcb, 0xc8, 0x69, 0xcd, 0xce, 0xcf, 0x2b, 0x2b, 0xa6, 0x5f, 0xa6, 0xcc, 0xaf,
    0xd3, 0xdf, 0xd4, 0xd2, 0xf5, 0xd5, 0xb5, 0xfe, 0xde, 0xda, 0xdb, 0xd9, 0xfd, 0xdd, 0xaf, 0xb4,
    0xad, 0xb1, 0x3d, 0xbe, 0xb6, 0xa7, 0xf7, 0xb8, 0xb0, 0xa8, 0xb7, 0xb9, 0xb3, 0xb2, 0xa6, 0xa0};

bool NameInDosCodePage(const CentralEntry& e) {
  bool unix_mode = (e.external >> 16) != 0;
  int v = e.version_made;
  switch (e.host) {
    case kHostFat:
      return !(unix_mode && (v == 25 || v == 26 || v == 40));
    case kHostHpfs:
      return true;
    case kHostNtfs:
      return v == 50;
    default:
      return false;
  }
}

bool IsSymlink(const CentralEntry& e) {
  bool unix_modes = e.host == kHostUnix || e.host == kHostVms || e.host == kHostAtari ||
                    e.host == kHostBeos || e.host == kHostAtheos;
  return unix_modes && ((e.external >> 16) & 0170000) == 0120000;
}

// The file name `unzip -j` places the member under, or "" where it places no file.
std::string PlacedName(const CentralEntry& e) {
  if ((e.version_needed > kMaxVersionNeeded && e.method != kLzma) || IsSymlink(e)) return "";
  std::string name = e.name.substr(0, e.name.find('\0'));
  if (NameInDosCodePage(e)) {
    for (char& c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x80) c = static_cast<char>(kOemToIso[u - 0x80]);
    }
  }
  if (e.host == kHostFat && name.find('/') == std::string::npos) {
    std::replace(name.begin(), name.end(), '\\', '/');
  }
  if (name.empty() || name.back() == '/') return "";
  std::string placed;
  for (char c : std::string_view(name).substr(name.rfind('/') + 1)) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 0x20 && u < 0x7F) || (u >= 0x80 && u < 0xFF)) placed += c;
  }
  if (placed == ".") return "_";
  if (placed == "..") return "__";
  return placed;
}

// Stored, shrunk, reduced (four factors), imploded, deflated, deflate64, bzip2 and LZMA.
bool MethodKnown(std::uint16_t method) {
  return method <= 6 || method == 8 || method == kDeflate64 || method == kBzip2 || method == kLzma;
}

// The names of the methods the application note gives that we do not decode.
std::string MethodName(std::uint16_t method) {
  switch (method) {
    case 7:
      return "tokenized";
    case 10:
      return "old IBM TERSE";
    case 18:
      return "IBM TERSE";
    case 19:
      return "IBM LZ77";
    case 93:
      return "Zstandard";
    case 94:
      return "MP3";
    case 95:
      return "xz";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES";
    default:
      return "method " + std::to_string(method);
  }
}

// Reads the stretch [from, from + length) of the file, cut at its end.
ByteInput FileStretch(const ArchiveBytes& f, std::uint64_t from, std::uint64_t length,
                      std::uint64_t file_size) {
  if (from > file_size) length = 0;
  length = std::min(length, file_size - std::min(from, file_size));
  return ByteInput(
      [&f, pos = from](char* b, std::size_t n) mutable {
        long got = f.ReadAt(pos, b, n);
        if (got > 0) pos += static_cast<std::uint64_t>(got);
        return got;
      },
      length);
}

ListStatus List(const ArchiveBytes& archive,
                const std::function<bool(const ArchiveMember&)>& visit) {
  Directory d;
  Found found = FindDirectory(archive, &d);
  if (found != Found::kDirectory) {
    char head[4];
    bool zip_head =
        archive.ReadExactlyAt(0, head, 4) && Le32(std::string_view(head, 4)) == kLocalSig;
    return zip_head || found == Found::kNoDirectory ? ListStatus::kDamaged
                                                    : ListStatus::kNotThisKind;
  }
  // The directory is read through to the file's end, not its recorded size: unzip reads
  // headers until one is missing and then checks the count.
  std::optional<ByteInput> from_tail;
  std::optional<ByteInput> from_file;
  if (d.start >= d.tail_at) {
    from_tail.emplace(std::string_view(d.tail).substr(d.start - d.tail_at));
  } else {
    from_file.emplace(FileStretch(archive, d.start, d.file_size - d.start, d.file_size));
  }
  ByteInput& in = from_tail ? *from_tail : *from_file;
  CentralEntry e;
  std::string scratch;
  std::uint64_t count = 0;
  for (;;) {
    std::uint64_t at = d.start + in.consumed();
    if (in.AtEnd() || !ReadCentral(in, &e, &scratch)) break;
    ArchiveMember m;
    m.name = e.name;
    m.placed = PlacedName(e);
    m.size = e.size;
    m.encrypted = (e.flags & kFlagEncrypted) != 0;
    m.decodable = MethodKnown(e.method);
    if (!m.decodable) m.method = MethodName(e.method);
    m.check = ArchiveMember::Check::kCrc32;
    m.crc = e.crc;
    m.locator = at;
    m.shift = d.extra;
    m.header = e.local_offset;
    ++count;
    if (!visit(m)) return ListStatus::kStopped;
  }
  bool whole = d.zip64 ? count == d.entries : (count & 0xFFFF) == d.entries;
  return whole ? ListStatus::kRead : ListStatus::kDamaged;
}

DecodeStatus Copy(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  std::array<char, 64 * 1024> buf;
  while (size > 0) {
    std::size_t n =
        in.Read(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size())));
    if (n == 0) return DecodeStatus::kDamaged;
    if (!out(std::string_view(buf.data(), n))) return DecodeStatus::kStopped;
    size -= n;
  }
  return DecodeStatus::kOk;
}

DecodeStatus DecodeMethod(std::uint16_t method, std::uint16_t flags, ByteInput& in,
                          std::uint64_t packed, std::uint64_t size, const ByteOutput& out) {
  switch (method) {
    case 0:
      return packed == size ? Copy(in, size, out) : DecodeStatus::kDamaged;
    case 1:
      return Unshrink(in, size, out);
    case 2:
    case 3:
    case 4:
    case 5:
      return Unreduce(in, size, method - 1, out);
    case 6:
      return Explode(in, size, {(flags & 2) != 0, (flags & 4) != 0}, out);
    case 8:
      return Inflate(in, size, out);
    case kDeflate64:
      return InflateDeflate64(in, size, out);
    case kBzip2:
      return DecodeBzip2(in, size, out);
    case kLzma:
      return DecodeZipLzma(in, size, out);
    default:
      return DecodeStatus::kDamaged;
  }
}

// The local header with the first stretch of what follows it, in one read: for a small
// member, its data too.
constexpr std::size_t kLocalRead = 4096;

// The bytes [at, at + length) of the file: those already read in `head` (from `head_at`)
// first, then the rest from the file.
ByteInput ReadOn(const ArchiveBytes& f, std::string_view head, std::uint64_t head_at,
                 std::uint64_t at, std::uint64_t length) {
  std::uint64_t skip = std::min<std::uint64_t>(at - head_at, head.size());
  head.remove_prefix(static_cast<std::size_t>(skip));
  return ByteInput(
      [&f, head, pos = at](char* b, std::size_t n) mutable {
        if (!head.empty()) {
          std::size_t take = std::min(n, head.size());
          std::memcpy(b, head.data(), take);
          head.remove_prefix(take);
          pos += take;
          return static_cast<long>(take);
        }
        long got = f.ReadAt(pos, b, n);
        if (got > 0) pos += static_cast<std::uint64_t>(got);
        return got;
      },
      length);
}

// The walk of the central directory found the member's central header, where its local header is
// recorded and how far the archive's offsets are off. A read past the file's end comes short and
// the member is damaged, so the local header and the data need no size of the file.
DecodeStatus Decode(const ArchiveBytes& archive, const ArchiveMember& member,
                    const ByteOutput& out) {
  if (member.encrypted) return DecodeStatus::kDamaged;
  // The local header: at the corrected offset, or where the offset leads as it stands.
  std::array<char, kLocalRead> head;
  long got_head = 0;
  auto local_header_at = [&](std::uint64_t where) {
    got_head = archive.ReadAt(where, head.data(), head.size());
    return got_head >= static_cast<long>(kLocalSize) &&
           Le32(std::string_view(head.data(), 4)) == kLocalSig;
  };
  std::uint64_t at = member.header + static_cast<std::uint64_t>(member.shift);
  if (!local_header_at(at)) {
    at = member.header;
    if (member.shift == 0 || !local_header_at(at)) return DecodeStatus::kDamaged;
  }
  std::string_view h(head.data(), static_cast<std::size_t>(got_head));
  // unzip decodes by the local header's method, sizes and CRC, but where the sizes and CRC
  // follow the data (and so are only in the directory) or are in a ZIP64 field.
  std::uint16_t flags = Le16(h, 6);
  std::uint16_t method = Le16(h, 8);
  std::uint32_t crc = Le32(h, 14);
  std::uint64_t packed = Le32(h, 18);
  std::uint64_t size = Le32(h, 22);
  if ((flags & kFlagDescriptor) != 0 || packed == 0xFFFFFFFF || size == 0xFFFFFFFF) {
    std::optional<std::uint64_t> archive_size = archive.Size();
    if (!archive_size) return DecodeStatus::kDamaged;
    ByteInput central = FileStretch(archive, member.locator, *archive_size, *archive_size);
    CentralEntry e;
    std::string scratch;
    if (!ReadCentral(central, &e, &scratch)) return DecodeStatus::kDamaged;
    crc = e.crc;
    packed = e.packed;
    size = e.size;
  }
  std::uint64_t data = at + kLocalSize + Le16(h, 26) + Le16(h, 28);
  auto decode_as = [&](std::uint64_t want, const ByteOutput& to) {
    ByteInput in = ReadOn(archive, h, at, data, packed);
    std::uint32_t got_crc = 0;
    std::uint64_t got = 0;
    ByteOutput counted = [&](std::string_view bytes) {
      got_crc = Crc32(bytes, got_crc);
      got += bytes.size();
      return to(bytes);
    };
    DecodeStatus s = DecodeMethod(method, flags, in, packed, want, counted);
    if (s != DecodeStatus::kOk) return s;
    return got == want && got_crc == crc ? DecodeStatus::kOk : DecodeStatus::kDamaged;
  };
  if (size == member.size) return decode_as(size, out);
  // The directory and the local header disagree on the size: the data is right when it
  // decodes to its CRC at one of them (tried without output first, the local one as unzip
  // does), and the size bound holds for the larger.
  if (std::max(size, member.size) >= kMaxMemberBytes) return DecodeStatus::kDamaged;
  const ByteOutput nowhere = [](std::string_view) { return true; };
  for (std::uint64_t want : {size, member.size}) {
    if (decode_as(want, nowhere) == DecodeStatus::kOk) return decode_as(want, out);
  }
  return DecodeStatus::kDamaged;
}

constexpr ArchiveReader kZipReader{List, Decode};

}  // namespace

const ArchiveReader& ZipReader() { return kZipReader; }

}  // namespace vz
