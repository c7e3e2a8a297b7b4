// Our LZH reader against lhasa (and unar where lhasa writes nothing, as the extraction falls
// back): the same names and the same bytes for real archives and for hand-built headers of
// every level, and no crash, hang or excess output on damaged ones.
#include "archive/lzh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "decode/decode_io.h"
#include "support/jlha.h"
#include "support/le_bytes.h"
#include "support/lzss_encoder.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

// Extended headers: each a type, its data and the size of the next one.
struct Ext {
  char type;
  std::string data;
};
std::string ExtChain(const std::vector<Ext>& exts) {
  std::string out;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    out += exts[i].type + exts[i].data;
    out += test::Le16Bytes(i + 1 < exts.size() ? exts[i + 1].data.size() + 3 : 0);
  }
  return out;
}
unsigned FirstExtSize(const std::vector<Ext>& exts) {
  return exts.empty() ? 0 : static_cast<unsigned>(exts[0].data.size() + 3);
}

std::string Sum8(const std::string& body) {
  unsigned s = 0;
  for (unsigned char c : body) s += c;
  return std::string(1, static_cast<char>(body.size())) + static_cast<char>(s);
}

struct Stored {
  std::string name;
  std::string data;
  std::string method = "-lh0-";
  std::optional<std::string> packed = {};  // what is stored for `data`; unset: `data` itself
};

// Level 0; `crc` false for the old form with no CRC; `bad_sum` spoils the checksum.
std::string Level0(const Stored& m, bool crc = true, bool bad_sum = false) {
  const std::string& stored = m.packed ? *m.packed : m.data;
  std::string body = m.method + test::Le32Bytes(stored.size()) + test::Le32Bytes(m.data.size()) +
                     test::Le32Bytes(0x21212121) + '\x20' + '\0' +
                     static_cast<char>(m.name.size()) + m.name;
  if (crc) body += test::Le16Bytes(Crc16Arc(m.data));
  std::string head = Sum8(body);
  if (bad_sum) head[1] ^= 0x55;
  return head + body + stored;
}

std::string Level1(const Stored& m, const std::vector<Ext>& exts, char os = 'M') {
  std::string chain = ExtChain(exts);
  std::string body = m.method + test::Le32Bytes(m.data.size() + chain.size()) +
                     test::Le32Bytes(m.data.size()) + test::Le32Bytes(0x21212121) + '\x20' + '\1' +
                     static_cast<char>(m.name.size()) + m.name + test::Le16Bytes(Crc16Arc(m.data)) +
                     os + test::Le16Bytes(FirstExtSize(exts));
  return Sum8(body) + body + chain + m.data;
}

// Level 2 (or 3), the name in the extended headers; a header CRC first when `header_crc`.
std::string Level23(int level, const std::string& data, std::vector<Ext> exts, char os = 'M',
                    bool header_crc = false, bool bad_crc = false,
                    const std::string& method = "-lh0-") {
  if (header_crc) exts.insert(exts.begin(), Ext{'\0', std::string(2, '\0')});
  std::string chain;
  int field = level == 3 ? 4 : 2;
  for (std::size_t i = 0; i < exts.size(); ++i) {
    chain += exts[i].type + exts[i].data;
    std::size_t next = i + 1 < exts.size() ? exts[i + 1].data.size() + 1 + field : 0;
    chain += field == 4 ? test::Le32Bytes(next) : test::Le16Bytes(next);
  }
  std::size_t first = exts.empty() ? 0 : exts[0].data.size() + 1 + field;
  std::string fixed = method + test::Le32Bytes(data.size()) + test::Le32Bytes(data.size()) +
                      test::Le32Bytes(0) + '\x20' + static_cast<char>(level) +
                      test::Le16Bytes(Crc16Arc(data)) + os;
  std::string h;
  if (level == 2) {
    h = test::Le16Bytes(26 + chain.size()) + fixed + test::Le16Bytes(first) + chain;
  } else {
    h = test::Le16Bytes(4) + fixed + test::Le32Bytes(32 + chain.size()) + test::Le32Bytes(first) +
        chain;
  }
  if (header_crc) {
    std::uint16_t crc = Crc16Arc(h) ^ (bad_crc ? 1 : 0);
    std::size_t at = (level == 2 ? 26 : 32) + 1;
    h.replace(at, 2, test::Le16Bytes(crc));
  }
  return h + data;
}

// What the extraction places: lhasa's files, or unar's when lhasa writes none.
test::ToolOutput Extract(const std::string& path) {
  test::ToolOutput t = test::RunTool({"lhasa", "-xqi", "ARCHIVE"}, path);
  if (t.files.empty())
    t = test::RunTool({"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"}, path);
  return t;
}

void ExpectSameAsTools(const std::string& path) {
  test::ToolOutput tool = Extract(path);
  test::ReaderOutput ours = test::ReadWithReader(LzhReader(), path);
  for (const auto& [name, bytes] : ours.files) {
    auto it = tool.files.find(name);
    ASSERT_NE(it, tool.files.end()) << name << " is not what the tools place";
    EXPECT_TRUE(it->second == bytes) << name << " differs";
  }
  for (const auto& [name, bytes] : tool.files) {
    EXPECT_TRUE(ours.files.count(name)) << name << " is placed by the tools, not by us";
  }
}

bool HaveTools() { return test::HaveProgram("lhasa") && test::HaveProgram("unar"); }

TEST(LzhReader, CorpusArchivesGiveWhatTheToolsPlace) {
  if (!HaveTools()) GTEST_SKIP() << "lhasa or unar missing";
  for (const std::string& path : test::CorpusArchives("lzh")) {
    SCOPED_TRACE(path);
    ExpectSameAsTools(path);
  }
}

TEST(LzhReader, HandBuiltHeadersGiveWhatTheToolsPlace) {
  if (!HaveTools()) GTEST_SKIP() << "lhasa or unar missing";
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"level 0: capitals become small, mixed case stays",
       Level0({"FILE.TXT", "one\n"}) + Level0({"ReadMe.TXT", "two\n"}) + '\0'},
      {"level 0: paths dropped, a small letter in the path keeps capitals",
       Level0({"DIR\\SUB\\A.TXT", "x"}) + Level0({"dir/B.TXT", "y"}) + '\0'},
      {"level 0: a name ends at a NUL; bytes above 127 keep their case",
       Level0({std::string("AB\0CD.TXT", 9), "n"}) +
           Level0({"\xC4"
                   "BC.TXT",
                   "h"}) +
           '\0'},
      {"level 0 with no CRC, as CP/M wrote it",
       Level0({"NOCRC.TXT", "z"}, false) + Level0({"SUB\\TWO.DOC", "zz"}, false) + '\0'},
      {"level 1: name and folder in extended headers",
       Level1({"L1.TXT", "l1data"}, {}) +
           Level1({"", "l1b"}, {{'\1', "LONGNAME.TXT"}, {'\2', "D\xFF"}}) + '\0'},
      {"level 2: the system decides the case; a slash in a name becomes _",
       Level23(2, "a", {{'\1', "HELLO.TXT"}}) + Level23(2, "b", {{'\1', "UNIX.TXT"}}, 'U') +
           Level23(2, "c", {{'\1', "X/Y.TXT"}}) + Level23(2, "d", {{'\1', "c\\D.TXT"}}) +
           Level23(2, "e",
                   {{'\1', "F.TXT"},
                    {'\2',
                     "Sub\xFF"
                     "Dir\xFF"}}) +
           '\0'},
      {"level 2 and 3 with a header CRC", Level23(2, "a", {{'\1', "A.TXT"}}, 'M', true) +
                                              Level23(3, "b", {{'\1', "B.TXT"}}, 'M', true) + '\0'},
      {"a folder, dots and no end byte",
       Level23(2, "", {{'\2', "ADIR\xFF"}}, 'M', false, false, "-lhd-") +
           Level0({"..\\..\\E.TXT", "e"}) + Level23(2, "f", {{'\1', ".."}}) +
           Level0({"Z.TXT", "z", "-lz4-"})},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t.lzh", c.archive);
    ExpectSameAsTools(dir / "t.lzh");
  }
}

// A header that fails its checks is passed over for the next one whose checks hold, within
// 64 KB: the members after it are read, each checked by its CRC. lhasa does so only before
// the first header it reads (a stub, or a first header that is no header), so every file it
// places we place too, with its bytes, and we place more where it stops at the damage.
TEST(LzhReader, ADamagedHeaderIsPassedOverForTheNextIntactOne) {
  if (!HaveTools()) GTEST_SKIP() << "lhasa or unar missing";
  std::string bad_crc_first = Level23(2, "a", {{'\1', "A.TXT"}}, 'M', true, true);
  std::string signature_flipped = Level23(2, "a", {{'\1', "A.TXT"}});
  signature_flipped[3] = 'L';
  struct Case {
    const char* what;
    std::string archive;
    ListStatus status;
    std::set<std::string> placed;
  };
  const Case cases[] = {
      {"the first method id cut short",
       Level0({"A.TXT", "a", "-lh0,"}) + Level0({"B.TXT", "b"}) + Level0({"C.TXT", "c"}) + '\0',
       ListStatus::kRead,
       {"b.txt", "c.txt"}},
      {"a flipped byte in the first level-2 header's method",
       signature_flipped + Level23(2, "b", {{'\1', "B.TXT"}}) + '\0',
       ListStatus::kRead,
       {"b.txt"}},
      {"the first level-2 header fails its CRC",
       bad_crc_first + Level23(2, "b", {{'\1', "B.TXT"}}) + '\0',
       ListStatus::kDamaged,
       {"b.txt"}},
      {"a bad checksum in the middle",
       Level0({"A.TXT", "a"}) + Level0({"B.TXT", "b"}, true, true) + Level0({"C.TXT", "c"}) + '\0',
       ListStatus::kDamaged,
       {"a.txt", "c.txt"}},
      {"a bad header CRC in the middle",
       Level23(2, "a", {{'\1', "A.TXT"}}, 'M', true) +
           Level23(2, "b", {{'\1', "B.TXT"}}, 'M', true, true) +
           Level23(2, "c", {{'\1', "C.TXT"}}) + '\0',
       ListStatus::kDamaged,
       {"a.txt", "c.txt"}},
      {"a stub before the first header",
       std::string(1000, 'x') + Level0({"A.TXT", "a"}) + '\0',
       ListStatus::kRead,
       {"a.txt"}},
      {"something like a header before it",
       "MZ-lh5-" + std::string(30, 'z') + Level0({"A.TXT", "a"}) + Level0({"B.TXT", "b"}) + '\0',
       ListStatus::kDamaged,
       {"a.txt", "b.txt"}},
      {"no header in the first 64 KB",
       std::string(70000, 'x') + Level0({"A.TXT", "a"}) + '\0',
       ListStatus::kNotThisKind,
       {}},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t.lzh", c.archive);
    test::ReaderOutput ours = test::ReadWithReader(LzhReader(), dir / "t.lzh");
    EXPECT_EQ(ours.status, c.status);
    std::set<std::string> placed;
    for (const auto& [name, bytes] : ours.files) placed.insert(name);
    EXPECT_EQ(placed, c.placed);
    EXPECT_TRUE(ours.failed.empty());
    for (const auto& [name, bytes] :
         test::RunTool({"lhasa", "-xqi", "ARCHIVE"}, dir / "t.lzh").files) {
      EXPECT_TRUE(ours.files.count(name) && ours.files.at(name) == bytes) << name;
    }
  }
}

// No Debian tool writes -lzs- or -lz5-, and lhasa reads both: members packed by the test's
// encoder give their text in lhasa and in our reader; so does a copy of the -lz5- ring's last
// places, which only a copy that reads ahead of the first bytes written can see (zeros, not
// the spaces before them). unar agrees on -lz5-; on -lzs- it takes the ring's first content
// for other than spaces (its check then fails) and does not know an archive that begins with
// such a member.
TEST(LzhReader, LzsAndLz5MembersGiveWhatTheToolsPlace) {
  if (!HaveTools()) GTEST_SKIP() << "lhasa or unar missing";
  using test::LzssMethod;
  std::string words;
  for (std::mt19937 rng(7); words.size() < 12000;) {
    const char* w[] = {"DISK ", "utility ", "the ", "\r\n", "FORMAT ", "1989 "};
    words += w[rng() % 6];
  }
  std::string ramps;
  for (int c = 0; c < 256; ++c) ramps += std::string(13, static_cast<char>(c));
  for (int c = 255; c >= 0; --c) ramps += static_cast<char>(c);
  const std::string texts[] = {"", "A.\r\n", std::string(100, 'a') + std::string(40, ' '), ramps,
                               words};
  std::vector<std::pair<std::string, Stored>> cases;
  for (LzssMethod method : {LzssMethod::kLzs, LzssMethod::kLz5}) {
    const std::string name = method == LzssMethod::kLzs ? "-lzs-" : "-lz5-";
    for (const std::string& text : texts) {
      cases.push_back({name + " " + std::to_string(text.size()) + " bytes",
                       {"T.TXT", text, name, test::EncodeLzss(method, text)}});
    }
  }
  cases.push_back({"-lz5- from place 4079 for 18",
                   {"T.TXT", std::string(18, '\0'), "-lz5-", std::string("\x00\xEF\xFF", 3)}});
  test::ScratchDir dir;
  for (const auto& [what, member] : cases) {
    SCOPED_TRACE(what);
    dir.Write("t.lzh", Level0(member) + '\0');
    test::ReaderOutput ours = test::ReadWithReader(LzhReader(), dir / "t.lzh");
    EXPECT_TRUE(ours.files == (std::map<std::string, std::string>{{"t.txt", member.data}}));
    EXPECT_TRUE(test::RunTool({"lhasa", "-xqi", "ARCHIVE"}, dir / "t.lzh").files == ours.files);
    if (member.method == "-lz5-") {
      test::ToolOutput unar =
          test::RunTool({"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"}, dir / "t.lzh");
      EXPECT_TRUE(unar.files == (std::map<std::string, std::string>{{"T.TXT", member.data}}));
    }
  }
}

// -lh2- and -lh3- members as the Java LHA library writes them (no other Debian tool writes
// them, and neither lhasa nor unar reads them back): each decodes to the file it was made
// from, of every size class that matters, its CRC holding.
TEST(LzhReader, Lh2AndLh3MembersDecodeToWhatWasPacked) {
  if (std::string why = test::WhyNoJlha(); !why.empty()) GTEST_SKIP() << why;
  test::ScratchDir dir;
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of text\r\n";
  const std::map<std::string, std::string> files = {
      {"EMPTY.TXT", ""},
      {"ONE.TXT", "1"},  // stored by the library: packing would not gain
      {"SPACES.TXT", std::string(20000, ' ') + "x"},
      {"RUNS.DAT", std::string(70000, 'a') + std::string(5000, '\0')},
      {"TEXT.TXT", text},  // several blocks, a full position tree, both trees rebuilt
  };
  for (const char* method : {"-lh2-", "-lh3-"}) {
    SCOPED_TRACE(method);
    std::string archive = dir / (std::string(method) + ".lzh");
    ASSERT_TRUE(test::MakeJlhaArchive(archive, method, files));
    test::ReaderOutput ours = test::ReadWithReader(LzhReader(), archive);
    EXPECT_EQ(ours.status, ListStatus::kRead);
    EXPECT_TRUE(ours.failed.empty());
    // The library marks its headers as written on Java, so the names keep their case.
    for (const auto& [name, bytes] : files) {
      EXPECT_TRUE(ours.files.count(name) && ours.files.at(name) == bytes) << name;
    }
    EXPECT_EQ(ours.files.size(), files.size());
    for (const ArchiveMember& m : ours.members) EXPECT_TRUE(m.decodable) << m.name;
  }
}

TEST(LzhReader, ListsWhatItCannotDecodeAndRefusesOtherKinds) {
  std::string archive = Level0({"A.TXT", "a", "-lh9-"}) + Level0({"B.TXT", "b"}) + '\0';
  ArchiveBytes fd(archive);
  std::vector<ArchiveMember> got;
  EXPECT_EQ(LzhReader().list(fd,
                             [&](const ArchiveMember& m) {
                               got.push_back(m);
                               return true;
                             }),
            ListStatus::kRead);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].decodable);
  EXPECT_TRUE(got[1].decodable);
  EXPECT_EQ(got[1].placed, "b.txt");

  ArchiveBytes other("PK\3\4 not an lzh at all");
  EXPECT_EQ(LzhReader().list(other, [](const ArchiveMember&) { return true; }),
            ListStatus::kNotThisKind);
}

// Every member of `archive` listed and decoded: the output never exceeds a member's size and
// kOk comes only with exactly that size.
void ReadEverything(const std::string& archive) {
  ArchiveBytes fd(archive);
  LzhReader().list(fd, [&](const ArchiveMember& m) {
    std::uint64_t given = 0;
    DecodeStatus s = LzhReader().decode(fd, m, [&](std::string_view b) {
      given += b.size();
      return true;
    });
    EXPECT_LE(given, m.size);
    if (s == DecodeStatus::kOk) {
      EXPECT_EQ(given, m.size);
    }
    return true;
  });
}

TEST(LzhReader, TruncatedAndCorruptArchivesEndWithinTheSizes) {
  std::string archive = Level0({"A.TXT", std::string(300, 'a')}) +
                        Level1({"", "l1"}, {{'\1', "B.TXT"}}) +
                        Level23(2, "two", {{'\1', "C.TXT"}}, 'M', true) +
                        Level23(3, "three", {{'\1', "D.TXT"}}) + '\0';
  for (std::size_t n = 0; n <= archive.size(); ++n) ReadEverything(archive.substr(0, n));
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string bad = archive;
    for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<char>(rng());
    ReadEverything(bad);
  }
}

}  // namespace
}  // namespace vz
