// The least describing a listing of ZIP entries costs, for the benchmarks to compare a run
// with: each blank entry's archive is opened and its central directory read, the member the
// search would take is found by the same patterns and inflated in memory, filtered by the
// run's own filter into the entry's lines, and the new listing is written, flushed, kept as
// the backup's successor and renamed over the listing; no file is made for an entry. Its
// listing and its console are a default run's byte for byte, which bench/run.sh checks on
// every run.
//
//   vz-describe-floor LISTING DISKDIR    DISKDIR a host path; writes LISTING.FLR, then
//                                        LISTING.BAK and the new LISTING
//
// It reads what the benchmarks make: stored or deflated members with plain names, no ZIP64.
// Anything else (another kind of entry, another method) stops it with a message, so a floor
// never quietly does less than a run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/settings.h"
#include "candidate/candidate.h"
#include "dos/ascii.h"
#include "dos/wildcard.h"
#include "listing/entry.h"
#include "listing/filter.h"
#include "listing/reader.h"
#include "os/fatal.h"
#include "os/files.h"

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kFirstTail = 4096;
constexpr std::size_t kWholeTail = kEndSize + 65535;
// Read with the local header so that most members come in the same read.
constexpr std::size_t kLocalSlack = 512;
constexpr int kZoneWidth = 14;
constexpr std::size_t kEntryColumns = 33;

[[noreturn]] void Stop(const std::string& why) {
  std::fprintf(stderr, "vz-describe-floor: %s\n", why.c_str());
  std::exit(2);
}

std::uint16_t U16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t U32(const char* p) {
  return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}

bool ReadAt(int fd, std::uint64_t at, char* to, std::size_t n) {
  while (n > 0) {
    ssize_t got = pread(fd, to, n, static_cast<off_t>(at));
    if (got <= 0) return false;
    to += got;
    at += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) Stop("cannot write the console");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct Member {
  std::string placed;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint64_t header = 0;  // the local header, offsets corrected
  std::size_t central_extra = 0;
};

// The name a flat extraction places the member under, for plain names; "" for none.
std::string PlacedName(std::string_view name, int host) {
  std::string n(name.substr(0, name.find('\0')));
  if (host == 0 && n.find('/') == std::string::npos) std::replace(n.begin(), n.end(), '\\', '/');
  if (n.empty() || n.back() == '/') return "";
  std::string placed;
  for (char c : std::string_view(n).substr(n.rfind('/') + 1)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) Stop("a member name outside ASCII");
    if (u >= 0x20 && u < 0x7F) placed += c;
  }
  if (placed == "." || placed == "..") Stop("a member named . or ..");
  return placed;
}

// The members a flat extraction leaves, one per placed name, the last of a name winning;
// false for an archive that is not a whole ZIP.
bool ListMembers(int fd, std::vector<Member>* members) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  std::string tail;
  std::uint64_t tail_at = 0;
  std::size_t end = std::string::npos;
  for (std::size_t want : {kFirstTail, kWholeTail}) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, want));
    tail.resize(n);
    tail_at = size - n;
    if (!ReadAt(fd, tail_at, tail.data(), n)) return false;
    for (std::size_t i = n >= kEndSize ? n - kEndSize + 1 : 0; i-- > 0;) {
      if (U32(tail.data() + i) == kEndSig) {
        end = i;
        break;
      }
    }
    if (end != std::string::npos || n == size) break;
  }
  if (end == std::string::npos) return false;
  const char* e = tail.data() + end;
  std::uint64_t entries = U16(e + 10), cd_size = U32(e + 12), cd_offset = U32(e + 16);
  std::uint64_t end_at = tail_at + end;
  if (cd_offset + cd_size > end_at) return false;
  std::uint64_t extra = end_at - (cd_offset + cd_size);
  std::uint64_t cd_at = cd_offset + extra;
  std::string_view cd;
  std::string read;
  if (cd_at >= tail_at) {
    cd = std::string_view(tail).substr(cd_at - tail_at, cd_size);
  } else {
    read.resize(cd_size);
    if (!ReadAt(fd, cd_at, read.data(), cd_size)) return false;
    cd = read;
  }
  members->clear();
  std::unordered_map<std::string, std::size_t> by_name;
  std::uint64_t count = 0;
  while (cd.size() >= kCentralSize && U32(cd.data()) == kCentralSig) {
    const char* c = cd.data();
    std::size_t name_len = U16(c + 28), extra_len = U16(c + 30), comment_len = U16(c + 32);
    std::size_t whole = kCentralSize + name_len + extra_len + comment_len;
    if (cd.size() < whole) return false;
    ++count;
    Member m;
    int host = static_cast<unsigned char>(c[5]);
    std::uint16_t flags = U16(c + 8);
    m.method = U16(c + 10);
    m.crc = U32(c + 16);
    m.packed = U32(c + 20);
    m.size = U32(c + 24);
    m.header = U32(c + 42) + extra;
    m.central_extra = extra_len;
    if (U16(c + 6) > 46 || (host == 3 && ((U32(c + 38) >> 16) & 0170000) == 0120000)) {
      Stop("a member a flat extraction would pass over");
    }
    m.placed = PlacedName(std::string_view(c + kCentralSize, name_len), host);
    cd.remove_prefix(whole);
    if (m.placed.empty()) continue;
    if (vz::EqualsIgnoreAsciiCase(m.placed, "$VUKDESC"))
      Stop("a member named as the description file");
    if ((flags & 1) != 0 || m.size >= vz::kMaxMemberBytes) Stop("an encrypted or huge member");
    if (m.method != 0 && m.method != 8) Stop("a member neither stored nor deflated");
    auto [at, fresh] = by_name.emplace(m.placed, members->size());
    if (fresh) {
      members->push_back(std::move(m));
    } else {
      (*members)[at->second] = std::move(m);
    }
  }
  return (count & 0xFFFF) == entries;
}

// One inflater for the whole floor, reset for each member.
class Inflater {
 public:
  Inflater() {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) Stop("zlib");
  }
  ~Inflater() { inflateEnd(&z_); }

  // Appends the member's bytes to `out`; false when it is damaged.
  bool Decode(int fd, const Member& m, std::string* out) {
    std::size_t guess = kLocalSize + m.placed.size() + m.central_extra + kLocalSlack;
    packed_.resize(guess + m.packed);
    if (!ReadAt(fd, m.header, packed_.data(), kLocalSize) || U32(packed_.data()) != kLocalSig) {
      return false;
    }
    // The rest of the first read; a second only where the local names and fields are longer.
    std::size_t first = packed_.size() - kLocalSize;
    ssize_t got =
        pread(fd, packed_.data() + kLocalSize, first, static_cast<off_t>(m.header + kLocalSize));
    if (got < 0) return false;
    std::size_t data = kLocalSize + U16(packed_.data() + 26) + U16(packed_.data() + 28);
    std::size_t have = kLocalSize + static_cast<std::size_t>(got);
    if (have < data + m.packed) {
      packed_.resize(data + m.packed);
      if (!ReadAt(fd, m.header + have, packed_.data() + have, data + m.packed - have)) {
        return false;
      }
    }
    const std::size_t start = out->size();
    out->resize(start + m.size);
    if (m.method == 0) {
      if (m.packed != m.size) return false;
      std::memcpy(out->data() + start, packed_.data() + data, m.size);
    } else {
      inflateReset(&z_);
      z_.next_in = reinterpret_cast<Bytef*>(packed_.data() + data);
      z_.avail_in = static_cast<uInt>(m.packed);
      z_.next_out = reinterpret_cast<Bytef*>(out->data() + start);
      z_.avail_out = static_cast<uInt>(m.size);
      int status = inflate(&z_, Z_FINISH);
      if (status != Z_STREAM_END || z_.avail_out != 0) {
        out->resize(start);
        return false;
      }
    }
    auto* bytes = reinterpret_cast<const Bytef*>(out->data() + start);
    if (crc32(0, bytes, static_cast<uInt>(m.size)) != m.crc) {
      out->resize(start);
      return false;
    }
    return true;
  }

 private:
  z_stream z_{};
  std::string packed_;
};

// The text held in memory, handed to the filter in one window.
class TextSource : public vz::ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

 protected:
  bool Refill() override {
    if (given_) return false;
    given_ = true;
    auto* begin = reinterpret_cast<const unsigned char*>(text_.data());
    SetWindow(begin, begin + text_.size());
    return !text_.empty();
  }

 private:
  std::string_view text_;
  bool given_ = false;
};

// The text the search takes: the members the first pattern that brings any matches, joined
// in name order as the copy joins them, each one that fails its check left out.
bool FindText(int fd, const std::vector<Member>& members, char initial, Inflater& inflater,
              std::string* text) {
  text->clear();
  std::vector<const Member*> matched;
  for (std::string_view item : vz::CandidatePatterns) {
    std::string pattern(item);
    if (pattern[0] == '!') pattern[0] = initial;
    const vz::Wildcard wildcard(pattern);
    matched.clear();
    for (const Member& m : members) {
      if (wildcard.Matches(m.placed)) matched.push_back(&m);
    }
    std::sort(matched.begin(), matched.end(),
              [](const Member* a, const Member* b) { return a->placed < b->placed; });
    bool any = false;
    for (const Member* m : matched) {
      if (inflater.Decode(fd, *m, text)) any = true;
    }
    if (any) {
      if (text->size() > vz::kMaxMemberBytes) text->resize(vz::kMaxMemberBytes);
      return true;
    }
  }
  return false;
}

std::string Zone(std::string_view text) {
  int column = static_cast<int>(text.size());
  int next = (column / kZoneWidth + 1) * kZoneWidth;
  return std::string(text) + std::string(static_cast<std::size_t>(next - column), ' ');
}

void Describe(const std::string& listing, std::string disk_dir) {
  if (!disk_dir.empty() && disk_dir.back() != '/') disk_dir += '/';
  const std::string temp_path = listing + ".FLR", backup = listing + ".BAK";
  vz::InputFile in;
  vz::OutputFile out;
  if (!in.Open(listing, listing) || !out.Create(temp_path, 0644, temp_path)) Stop("open");
  WriteAll(1,
           "\r\nVUK-ZEDA v1.00 - the File Description Finder for PCBoard BBS - 01/16/93\r\n"
           "\r\n\r\n\r\n*** Working ***  Press <ESC> to ABORT processing at any time...\r\n"
           "\r\n");
  vz::ListingReader reader(in, out);
  vz::ListingEntry entry;
  vz::CharHistory history;
  Inflater inflater;
  std::vector<Member> members;
  std::string text, console;
  const std::string continuation = std::string(31, ' ') + "| ";
  for (;;) {
    reader.PassPlain();
    if (!reader.Next(&entry)) break;
    if (!vz::MayBeDescribed(entry)) {
      vz::WriteListingLine(out, entry.line);
      continue;
    }
    if (entry.extension != "ZIP" || !vz::IsSafeFileName(entry.file_name)) {
      Stop("an entry other than a ZIP: " + entry.file_name);
    }
    console = Zone(entry.file_name) + "Extracting... Searching... ";
    int fd = open((disk_dir + entry.file_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) Stop("cannot open " + entry.file_name);
    bool found =
        ListMembers(fd, &members) && FindText(fd, members, entry.file_name[0], inflater, &text);
    close(fd);
    if (!found) {
      vz::WriteListingLine(out, entry.line);
      WriteAll(1, console + "Unsuccessful\r\n");
      continue;
    }
    TextSource source(text);
    bool end_seen = false;
    for (int n = 1; n <= vz::kDefaultDescLines; ++n) {
      std::string line = n == 1 ? entry.line.substr(0, kEntryColumns) : continuation;
      line += vz::FilterLine(history, end_seen, source);
      vz::WriteListingLine(out, line);
    }
    WriteAll(1, console + "Successful!\r\n");
  }
  out.Close();
  WriteAll(1,
           "\r\nDone!\r\n\r\nMaking Backup and Implementing NEW File List...\r\n"
           "Cleaning house...\r\n");
  // Flushed, the old listing kept as the backup, then renamed into place, the folder
  // flushed after each step.
  const std::string folder = vz::DirectoryOf(listing), link = backup + ".new";
  int written = open(temp_path.c_str(), O_RDONLY | O_CLOEXEC);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (written < 0 || dir < 0 || fsync(written) != 0) Stop("fsync");
  close(written);
  unlink(link.c_str());
  if (::link(listing.c_str(), link.c_str()) != 0 || rename(link.c_str(), backup.c_str()) != 0 ||
      fsync(dir) != 0) {
    Stop("backup");
  }
  if (rename(temp_path.c_str(), listing.c_str()) != 0 || fsync(dir) != 0) Stop("rename");
  close(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vz-describe-floor LISTING DISKDIR\n");
    return 2;
  }
  try {
    Describe(argv[1], argv[2]);
  } catch (const vz::FatalError& e) {
    Stop(e.wording + " " + e.where);
  }
  return 0;
}
