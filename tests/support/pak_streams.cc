// Test support: PAK members out of real files, unar's output for them, hand-made bit streams.
#include "support/pak_streams.h"

#include <gtest/gtest.h>

#include "decode/fields.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz::test {

namespace {

constexpr std::size_t kHeaderSize = 29;

}  // namespace

std::vector<PakMember> PakMembers(std::string_view archive) {
  std::vector<PakMember> members;
  std::size_t at = 0;
  while (at + kHeaderSize <= archive.size() && archive[at] == 0x1A && archive[at + 1] != 0) {
    PakMember m;
    m.method = static_cast<unsigned char>(archive[at + 1]);
    std::string_view name = archive.substr(at + 2, 13);
    m.name = std::string(name.substr(0, name.find('\0')));
    std::uint32_t packed = LeField(archive, at + 15, 4);
    m.crc = static_cast<std::uint16_t>(LeField(archive, at + 23, 2));
    m.size = LeField(archive, at + 25, 4);
    if (packed > archive.size() - at - kHeaderSize) break;
    m.packed = std::string(archive.substr(at + kHeaderSize, packed));
    members.push_back(std::move(m));
    at += kHeaderSize + packed;
  }
  return members;
}

std::vector<CorpusMember> CorpusPakMembers(int method) {
  std::vector<CorpusMember> found;
  for (const std::string& path : CorpusArchives("pak")) {
    std::vector<PakMember> members = PakMembers(ReadFile(path));
    ToolOutput unar;
    bool ran = false;
    for (PakMember& m : members) {
      if (m.method != method) continue;
      if (!ran && HaveProgram("unar")) {
        unar = RunTool({"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"}, path);
        ran = true;
      }
      CorpusMember c{path.substr(path.find_last_of('/') + 1), std::move(m), std::nullopt};
      auto placed = unar.files.find(c.member.name);
      if (placed != unar.files.end()) c.unar = placed->second;
      found.push_back(std::move(c));
    }
  }
  return found;
}

LsbWriter& LsbWriter::Put(std::uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    if (used_ == 8) {
      bytes_.push_back('\0');
      used_ = 0;
    }
    if (value >> i & 1) bytes_.back() = static_cast<char>(bytes_.back() | 1 << used_);
    ++used_;
  }
  return *this;
}

std::string LsbWriter::Bytes() const { return bytes_; }

bool ExpectCorpusMembersDecoded(int method, Decoder decoder) {
  std::vector<CorpusMember> members = CorpusPakMembers(method);
  for (const CorpusMember& c : members) {
    SCOPED_TRACE(c.archive + " " + c.member.name);
    Decoded d = Decode(decoder, c.member.packed, c.member.size);
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.bytes.size(), c.member.size);
    EXPECT_EQ(Crc16Arc(d.bytes), c.member.crc);
    if (c.unar && Crc16Arc(*c.unar) == c.member.crc) {
      EXPECT_EQ(d.bytes, *c.unar);
    }
  }
  return !members.empty();
}

}  // namespace vz::test
