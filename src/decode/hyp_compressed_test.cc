// The HYP compressed-member decoder on the corpus's compressed members (the licence text that
// the corpus's PAK files hold too, with its CRC-16 from their headers, and a short line), and
// on damaged, cut and unknown input.
#include "decode/hyp_compressed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/decode_io.h"
#include "decode/fields.h"
#include "support/oracle.h"
#include "support/pak_streams.h"
#include "support/scratch.h"

namespace vz {
namespace {

struct HypMember {
  std::string name;
  std::uint8_t version = 0;
  std::uint32_t size = 0;
  std::uint32_t checksum = 0;
  std::string packed;
};

// The compressed members of a HYP file (0x1A, "HP" or "ST", version, u32 packed size, u32
// original size, u16 time, u16 date, u32 checksum, attribute, name length, name, data).
std::vector<HypMember> CompressedMembers(std::string_view file) {
  std::vector<HypMember> members;
  std::size_t at = 0;
  while (at + 22 <= file.size() && file[at] == 0x1A) {
    std::size_t name = static_cast<unsigned char>(file[at + 21]);
    std::uint32_t packed = Le32(file, at + 4);
    if (at + 22 + name + packed > file.size()) break;
    if (file.substr(at + 1, 2) == "HP") {
      members.push_back({std::string(file.substr(at + 22, name)),
                         static_cast<std::uint8_t>(file[at + 3]), Le32(file, at + 8),
                         Le32(file, at + 16), std::string(file.substr(at + 22 + name, packed))});
    }
    at += 22 + name + packed;
  }
  return members;
}

test::Decoded Decode(const HypMember& m, std::string_view packed) {
  return test::DecodeWith(packed, [&](ByteInput& in, const ByteOutput& out) {
    return DecodeHypCompressed(in, m.version, m.size, out);
  });
}

std::vector<HypMember> CorpusMembers() {
  std::vector<HypMember> all;
  for (const std::string& path : test::CorpusArchives("hyp")) {
    for (HypMember& m : CompressedMembers(test::ReadFile(path))) all.push_back(std::move(m));
  }
  return all;
}

TEST(HypCompressed, CorpusMembersGiveTheirText) {
  std::vector<HypMember> members = CorpusMembers();
  std::vector<test::CorpusMember> licence = test::CorpusPakMembers(10);
  if (members.empty() || licence.empty()) GTEST_SKIP() << "no corpus";
  const test::PakMember& pak = licence.back().member;  // the licence text, crushed
  ASSERT_EQ(pak.name, "LICENSE");
  int checked = 0;
  for (const HypMember& m : members) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(HypChecksum(0, m.packed), m.checksum);
    test::Decoded d = Decode(m, m.packed);
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.bytes.size(), m.size);
    if (m.name == "LICENSE") {
      EXPECT_EQ(d.bytes.size(), pak.size);
      EXPECT_EQ(Crc16Arc(d.bytes), pak.crc);
      if (licence.back().unar) {
        EXPECT_EQ(d.bytes, *licence.back().unar);
      }
      ++checked;
    } else if (m.name == "B") {
      EXPECT_EQ(d.bytes, "aaaaaaaaaaaa\r\n");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2) << "the corpus's two compressed members";
}

TEST(HypCompressed, DamagedMemberNeverOverrunsItsSize) {
  std::vector<HypMember> members = CorpusMembers();
  if (members.empty()) GTEST_SKIP() << "no corpus";
  for (const HypMember& m : members) {
    SCOPED_TRACE(m.name);
    std::string whole = Decode(m, m.packed).bytes;
    for (std::size_t n = 0; n < m.packed.size(); ++n) {
      test::Decoded cut = Decode(m, std::string_view(m.packed).substr(0, n));
      ASSERT_LE(cut.bytes.size(), m.size) << "cut at " << n;
      if (cut.status == DecodeStatus::kOk) {
        ASSERT_EQ(cut.bytes, whole) << "cut at " << n;
      }
      std::string flipped = m.packed;
      flipped[n] = static_cast<char>(~flipped[n]);
      test::Decoded bad = Decode(m, flipped);
      ASSERT_LE(bad.bytes.size(), m.size) << "flipped at " << n;
      if (bad.status == DecodeStatus::kOk) {
        ASSERT_EQ(bad.bytes.size(), m.size) << "flipped at " << n;
      }
    }
  }
}

TEST(HypCompressed, WhatItCannotReadIsDamage) {
  HypMember m{"X", 0x25, 10, 0, ""};
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no bytes", ""},
      {"the end marker before the size", test::LsbWriter().Put(255, 13).Bytes()},
      {"a block ending before the first token", test::LsbWriter().Put(100, 13).Bytes()},
      {"a block cut short", test::LsbWriter().Put(4000, 13).Put(0, 11).Bytes()},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Decode(m, bytes).status, DecodeStatus::kDamaged);
  }
  std::vector<HypMember> members = CorpusMembers();
  if (members.empty()) return;
  for (std::uint8_t version : {0x10, 0x30}) {
    SCOPED_TRACE(version);
    HypMember other = members.front();
    other.version = version;
    EXPECT_FALSE(HypVersionDecodable(version));
    test::Decoded d = Decode(other, other.packed);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged);
    EXPECT_TRUE(d.bytes.empty());
  }
}

TEST(HypCompressed, RefusedOutputStops) {
  std::vector<HypMember> members = CorpusMembers();
  if (members.empty()) GTEST_SKIP() << "no corpus";
  ByteInput in(members.front().packed);
  ByteOutput refuse = [](std::string_view) { return false; };
  EXPECT_EQ(DecodeHypCompressed(in, members.front().version, members.front().size, refuse),
            DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
