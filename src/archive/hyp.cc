// The HYP member walk. A HYP file has no archive header and no end marker: members simply
// follow one another, so every size read from the file is checked against the file's length
// before it is used.
#include "archive/hyp.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "os/descriptors.h"

namespace vz {
namespace {

constexpr size_t kHeaderSize = 22;  // up to and including the name length byte
constexpr std::uint8_t kFolderAttribute = 0x10;

struct Member {
  bool stored = false;
  std::uint32_t packed_size = 0;
  std::uint32_t original_size = 0;
  std::uint32_t checksum = 0;
  std::uint8_t attribute = 0;
  std::string name;
  std::uint64_t data_offset = 0;
};

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The member whose header starts at `offset`, or nothing when no whole member is there.
std::optional<Member> ReadMember(const Fd& fd, std::uint64_t offset, std::uint64_t file_size) {
  unsigned char h[kHeaderSize];
  if (offset + kHeaderSize > file_size ||
      !fd.ReadExactlyAt(offset, reinterpret_cast<char*>(h), sizeof h)) {
    return std::nullopt;
  }
  bool stored = h[1] == 'S' && h[2] == 'T';
  if (h[0] != 0x1A || !(stored || (h[1] == 'H' && h[2] == 'P'))) return std::nullopt;
  Member m;
  m.stored = stored;
  m.packed_size = Le32(h + 4);
  m.original_size = Le32(h + 8);
  m.checksum = Le32(h + 16);
  m.attribute = h[20];
  m.name.resize(h[21]);
  m.data_offset = offset + kHeaderSize + h[21];
  if (m.data_offset + m.packed_size > file_size) return std::nullopt;
  if (!fd.ReadExactlyAt(offset + kHeaderSize, m.name.data(), m.name.size())) return std::nullopt;
  return m;
}

// The last component of a stored name (DOS `\` or `/`), or empty when it cannot name a file.
std::string SafeName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base == "." || base == ".." || base.find('\0') != std::string::npos) return "";
  return base;
}

bool CopyOut(const Fd& fd, const Member& m, const Fd& out) {
  char buffer[64 * 1024];
  std::uint32_t sum = 0;
  std::uint64_t left = m.packed_size;
  std::uint64_t at = m.data_offset;
  while (left > 0) {
    size_t n = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
    if (!fd.ReadExactlyAt(at, buffer, n)) return false;
    sum = HypChecksum(sum, std::string_view(buffer, n));
    if (!WriteAll(out.get(), std::string_view(buffer, n), nullptr)) return false;
    at += n;
    left -= n;
  }
  return sum == m.checksum;
}

bool WriteMember(const Fd& fd, const Member& m, const Dir& dest) {
  std::string name = SafeName(m.name);
  if (name.empty() || (m.attribute & kFolderAttribute) || m.packed_size != m.original_size) {
    return false;
  }
  Fd out = dest.CreateFile(name, 0644);
  if (!out.valid()) return false;
  bool ok = CopyOut(fd, m, out);
  ok = out.CloseChecked() && ok;
  if (!ok) dest.Remove(name, false);
  return ok;
}

}  // namespace

std::uint32_t HypChecksum(std::uint32_t sum, std::string_view data) {
  for (unsigned char c : data) {
    sum += c;
    sum = (sum << 1) | (sum >> 31);
  }
  return sum;
}

bool ExtractHyp(const Fd& fd, const std::string& dest, HypReport* report, std::string* err) {
  FileStatus st;
  fd.Stat(&st);
  Dir to = Dir::Open(dest);
  if (!to.valid()) {
    *err = "cannot open the folder " + dest + ": " + std::strerror(errno);
    return false;
  }
  std::uint64_t offset = 0;
  while (std::optional<Member> m = ReadMember(fd, offset, st.size)) {
    if (!m->stored) {
      ++report->compressed;
    } else if (WriteMember(fd, *m, to)) {
      ++report->written;
    }
    offset = m->data_offset + m->packed_size;
  }
  return true;
}

}  // namespace vz
