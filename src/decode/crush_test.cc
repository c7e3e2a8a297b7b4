// The crushed decoder on every crushed member of the corpus (each must match its stored CRC,
// and unar's bytes wherever unar gets them right), on hand-made members that show one rule
// each, and on damaged input.
#include "decode/crush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "decode/decode_io.h"
#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/pak_streams.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::Decode;
using test::LsbWriter;

constexpr int kEnd = 256;

// A code in the form used while bytes are common: a 0 bit and 8 bits for a byte, a 1 bit and
// the code less 256 in `width` bits for a string or the end.
struct Code {
  int code;
  int width = 0;
};

std::string Member(const std::vector<Code>& codes) {
  LsbWriter w;
  for (const Code& c : codes) {
    if (c.code < 256) {
      w.Put(0, 1).Put(c.code, 8);
    } else {
      w.Put(1, 1).Put(c.code - 256, c.width);
    }
  }
  return w.Bytes();
}

TEST(Crush, CorpusMembersMatchTheirCrcAndUnar) {
  if (!test::ExpectCorpusMembersDecoded(10, DecodeCrushed)) GTEST_SKIP() << "no corpus";
}

TEST(Crush, HandMadeMembers) {
  struct Case {
    const char* what;
    std::vector<Code> codes;
    std::uint64_t size;
    DecodeStatus status;
    std::string bytes;
  };
  // A, B; 257 = AB (width 1); then the width is 2 and 259 is the string being made: AB + A.
  const std::vector<Code> abab = {{'A'}, {'B'}, {257, 1}, {259, 2}, {kEnd, 2}};
  const std::vector<Case> cases = {
      {"strings, the string being made, a growing width", abab, 7, DecodeStatus::kOk, "ABABABA"},
      {"runs: 0x90 n makes n of the byte before, 0x90 0 is 0x90",
       {{'x'}, {0x90}, {5}, {0x90}, {0}, {kEnd, 3}},
       6,
       DecodeStatus::kOk,
       "xxxxx\x90"},
      {"the end before the size", abab, 8, DecodeStatus::kDamaged, "ABABABA"},
      {"the size before the end", abab, 4, DecodeStatus::kOk, "ABAB"},
      {"a string before any byte", {{257, 1}, {kEnd, 1}}, 2, DecodeStatus::kDamaged, ""},
      {"the bytes run out with no end",
       {{'A'}, {'B'}, {257, 1}},
       9,
       DecodeStatus::kDamaged,
       "ABAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Decoded d = Decode(DecodeCrushed, Member(c.codes), c.size);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.bytes, c.bytes);
  }
}

// A member that fills the table with bytes and then goes on with strings picked at random, so
// that entries are taken over, strings come to be the common codes (the form without the
// flag bit) and bytes again: its CRC is ours, and unar must write the same bytes under it.
std::string FullTableMember() {
  LsbWriter w;
  std::vector<bool> recent(500, false);
  int strings = 0;
  int ring = 0;
  bool flagged = true;
  auto put = [&](int code) {
    constexpr int kWidth = 13;  // the width once the table is full
    if (flagged) {
      code < 256 ? w.Put(0, 1).Put(code, 8) : w.Put(1, 1).Put(code - 256, kWidth);
    } else {
      w.Put(code < 256 ? code ^ 0xFF : code, kWidth);
    }
    strings += (code >= 256) - recent[ring];
    recent[ring] = code >= 256;
    ring = (ring + 1) % 500;
    flagged = strings < 375;
  };
  std::uint32_t random = 12345;
  auto next = [&](std::uint32_t n) {
    random = random * 1103515245 + 12345;
    return (random >> 8) % n;
  };
  // Never 0x90, so that the runs step passes every byte as it is.
  auto byte = [&] { return static_cast<int>('A' + next(26)); };
  for (int i = 0; i < 8000; ++i) put(byte());
  for (int i = 0; i < 6000; ++i) {
    bool string = i < 3000 ? next(10) < 9 : next(10) < 2;
    put(string ? static_cast<int>(257 + next(8192 - 257)) : byte());
  }
  put(kEnd);
  return w.Bytes();
}

TEST(Crush, AFullTableReusesEntriesAsUnarDoes) {
  if (!test::HaveProgram("unar")) GTEST_SKIP() << "no unar";
  std::string packed = FullTableMember();
  test::Decoded ours = Decode(DecodeCrushed, packed, 1 << 20);
  ASSERT_EQ(ours.status, DecodeStatus::kDamaged);  // the size given was only a bound
  ASSERT_GT(ours.bytes.size(), 16000u);
  std::uint32_t size = static_cast<std::uint32_t>(ours.bytes.size());
  std::uint16_t crc = Crc16Arc(ours.bytes);
  std::string archive = std::string("\x1A\x0A") + std::string("FULL.TXT\0\0\0\0\0", 13) +
                        test::LeBytes(static_cast<std::uint32_t>(packed.size()), 4) +
                        test::LeBytes(0x2821, 2) + test::LeBytes(0, 2) + test::LeBytes(crc, 2) +
                        test::LeBytes(size, 4) + packed + std::string("\x1A\0", 2);
  test::ScratchDir dir;
  dir.Write("FULL.PAK", archive);
  test::ToolOutput unar =
      test::RunTool({"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"}, dir / "FULL.PAK");
  EXPECT_EQ(unar.status, 0);
  ASSERT_EQ(unar.files.count("FULL.TXT"), 1u);
  EXPECT_EQ(unar.files["FULL.TXT"], ours.bytes);
  EXPECT_EQ(Decode(DecodeCrushed, packed, size).status, DecodeStatus::kOk);
}

TEST(Crush, DamagedRealMemberNeverOverrunsItsSize) {
  std::vector<test::CorpusMember> members = test::CorpusPakMembers(10);
  if (members.empty()) GTEST_SKIP() << "no corpus";
  for (const test::CorpusMember& c : members) {
    SCOPED_TRACE(c.archive + " " + c.member.name);
    const test::PakMember& m = c.member;
    std::string whole = Decode(DecodeCrushed, m.packed, m.size).bytes;
    for (std::size_t n = 0; n < m.packed.size(); ++n) {
      test::Decoded cut = Decode(DecodeCrushed, std::string_view(m.packed).substr(0, n), m.size);
      ASSERT_LE(cut.bytes.size(), m.size) << "cut at " << n;
      ASSERT_EQ(whole.compare(0, cut.bytes.size(), cut.bytes), 0) << "cut at " << n;
      if (cut.status == DecodeStatus::kOk) {
        ASSERT_EQ(cut.bytes, whole) << "cut at " << n;
      }
      std::string flipped = m.packed;
      flipped[n] = static_cast<char>(~flipped[n]);
      test::Decoded bad = Decode(DecodeCrushed, flipped, m.size);
      ASSERT_LE(bad.bytes.size(), m.size) << "flipped at " << n;
      if (bad.status == DecodeStatus::kOk) {
        ASSERT_EQ(bad.bytes.size(), m.size) << "flipped at " << n;
      }
    }
  }
}

TEST(Crush, RefusedOutputStops) {
  std::string member = Member({{'A'}, {'B'}, {257, 1}, {259, 2}, {kEnd, 2}});
  ByteInput in(member);
  ByteOutput refuse = [](std::string_view) { return false; };
  EXPECT_EQ(DecodeCrushed(in, 7, refuse), DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
