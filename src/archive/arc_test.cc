// The ARC and PAK readers against the ARC tool on real archives (the corpus, and archives the
// `arc` archiver makes here with every method it writes), on hand-built members for what no
// archiver writes, and on damaged and hostile input.
#include "archive/arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

#include "decode/decode_io.h"
#include "decode/fields.h"
#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

const std::vector<std::string> kArcTool = {"nomarch", "-U", "ARCHIVE"};
const std::vector<std::string> kPakTool = {"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"};

// One member as the format lays it out: method 1 has no original size; `original` defaults
// to the data's length, `crc` to the honest one.
std::string Member(std::string_view name, std::string_view data, int method = 2,
                   std::optional<std::uint32_t> original = {},
                   std::optional<std::uint16_t> crc = {}) {
  std::string raw(name.substr(0, 13));
  raw.resize(13, '\0');
  std::string h = std::string("\x1A") + static_cast<char>(method) + raw +
                  test::Le32Bytes(static_cast<std::uint32_t>(data.size())) + test::Le16Bytes(0x21) +
                  test::Le16Bytes(0) + test::Le16Bytes(crc.value_or(Crc16Arc(data)));
  if (method != 1) h += test::Le32Bytes(original.value_or(static_cast<std::uint32_t>(data.size())));
  return h + std::string(data);
}

const std::string kEnd("\x1A\0", 2);

struct Listed {
  ListStatus status;
  std::vector<ArchiveMember> members;
};

Listed ListBytes(const ArchiveReader& reader, std::string_view bytes) {
  ArchiveBytes fd(bytes);
  Listed out;
  out.status = reader.list(fd, [&](const ArchiveMember& m) {
    out.members.push_back(m);
    return true;
  });
  return out;
}

std::string Path(const test::ScratchDir& dir, std::string_view name) { return dir / name; }

// Text that LZW packs better than Huffman coding: a few words repeated, the vocabulary
// changing every so often so that the dynamic table fills and is cleared.
std::string WordText(std::size_t words, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  std::vector<std::string> vocabulary;
  for (std::size_t i = 0; i < words; ++i) {
    if (i % 15000 == 0) {
      vocabulary.clear();
      for (int w = 0; w < 40; ++w) {
        std::string word(2 + rng() % 8, 'a');
        for (char& c : word) c = static_cast<char>('a' + rng() % 26);
        vocabulary.push_back(word);
      }
    }
    text += vocabulary[rng() % vocabulary.size()];
    text += i % 12 == 11 ? "\r\n" : " ";
  }
  return text;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// Archives made by the ARC archiver from files covering its methods: stored (s), its own
// choice among packed, squeezed and crunched, and squashed (q).
std::vector<std::string> MadeArchives(const test::ScratchDir& dir) {
  const std::map<std::string, std::string> files = {
      {"EMPTY.TXT", ""},
      {"RUNS.DAT",
       std::string(3000, 'a') + std::string(700, '\x90') + "b\x90\x90" + std::string(300, '\0')},
      {"NOISE.BIN", RandomBytes(70000, 1)},
      {"WORDS.TXT", WordText(90000, 2)},
      {"SMALL.TXT", "hello hello hello hello\r\n"},
      {"SKEW.TXT", std::string(5000, 'e') + WordText(500, 3)},
  };
  std::string names;
  for (const auto& [name, bytes] : files) {
    dir.Write(name, bytes);
    names += " " + name;
  }
  std::vector<std::string> made;
  for (const char* command : {"a", "as", "aq"}) {
    std::string archive = std::string("made_") + command + ".arc";
    std::string line =
        "cd '" + dir.path() + "' && arc " + command + " " + archive + names + " >/dev/null 2>&1";
    if (std::system(line.c_str()) == 0) made.push_back(Path(dir, archive));
  }
  return made;
}

// Members that every tool finds damaged.
const std::set<std::pair<std::string, std::string>> kKnownDamaged = {
    {"walnut_TPTUTOR2.ARC", "TL13.TXT"},
};

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Every member we decode has the bytes of the tool that reads its method (the ARC tool, or
// for PAK's own methods the PAK tool where it succeeds; where neither does, the member's CRC
// is the check); where the ARC tool succeeds, the two sets of files are the same; every member
// decodes, but the known damaged ones.
void ExpectAgreesWithTheTools(const std::string& archive, const ArchiveReader* reader) {
  SCOPED_TRACE(archive);
  test::ToolOutput tool = test::RunTool(kArcTool, archive);
  test::ToolOutput pak_tool;
  if (reader == &PakReader() && test::HaveProgram("unar")) {
    pak_tool = test::RunTool(kPakTool, archive);
  }
  test::ReaderOutput ours = test::ReadWithReader(*reader, archive);
  for (const auto& [name, bytes] : ours.files) {
    if (tool.files.count(name)) {
      EXPECT_TRUE(tool.files.at(name) == bytes) << name;
    } else if (pak_tool.status == 0 && pak_tool.files.count(name)) {
      EXPECT_TRUE(pak_tool.files.at(name) == bytes) << name;
    } else {
      EXPECT_NE(tool.status, 0) << name << " placed by us alone";
    }
  }
  for (const auto& [name, how] : ours.failed) {
    EXPECT_TRUE(kKnownDamaged.count({BaseName(archive), name})) << name;
  }
  if (tool.status == 0) {
    std::set<std::string> our_names, tool_names;
    for (const ArchiveMember& m : ours.members) {
      if (!m.placed.empty()) our_names.insert(m.placed);
    }
    for (const auto& [name, bytes] : tool.files) tool_names.insert(name);
    EXPECT_EQ(our_names, tool_names);
    EXPECT_EQ(ours.status, ListStatus::kRead);
  }
}

TEST(ArcReaderTest, AgreesWithTheToolsOnRealArchives) {
  if (!test::HaveProgram("nomarch")) GTEST_SKIP() << "nomarch is not installed";
  test::ScratchDir dir;
  std::vector<std::pair<std::string, const ArchiveReader*>> cases;
  for (const std::string& a : test::CorpusArchives("arc")) cases.push_back({a, &ArcReader()});
  for (const std::string& a : test::CorpusArchives("pak")) cases.push_back({a, &PakReader()});
  if (test::HaveProgram("arc")) {
    std::vector<std::string> made = MadeArchives(dir);
    EXPECT_EQ(made.size(), 3u);
    for (const std::string& a : made) cases.push_back({a, &ArcReader()});
  }
  if (cases.empty()) GTEST_SKIP() << "no corpus and no arc archiver";
  for (const auto& [archive, reader] : cases) ExpectAgreesWithTheTools(archive, reader);
}

// `arc` bytes as the Acorn variant writes them: each method byte with its top bit set and the
// load and execution addresses and attributes after the header (a typed text file); with
// `compress`, crunched members become the variant's compress (their data the same where the
// run-length stage changed nothing); then a folder (file type 0xDDC) holding one member.
std::string ToAcorn(std::string_view arc, bool compress) {
  std::string out;
  std::size_t at = 0;
  while (at + 2 <= arc.size() && arc[at] == '\x1A' && arc[at + 1] != 0) {
    int method = static_cast<unsigned char>(arc[at + 1]);
    std::size_t header = method == 1 ? 25 : 29;
    std::size_t packed = Le32(arc, at + 15);
    int acorn = compress && method == 8 ? 0xFF : method | 0x80;
    out += std::string("\x1A") + static_cast<char>(acorn) +
           std::string(arc.substr(at + 2, header - 2)) + test::Le32Bytes(0xFFFFFF40) +
           test::Le32Bytes(0x12345678) + test::Le32Bytes(0x33) +
           std::string(arc.substr(at + header, packed));
    at += header + packed;
  }
  std::string inner = Member("INNER", "inner text\n");
  inner[1] = '\x82';
  inner.insert(29, test::Le32Bytes(0xFFFFFF40) + test::Le32Bytes(0) + test::Le32Bytes(0x33));
  inner += std::string("\x1A\x80", 2);
  std::string folder = Member("Docs", inner);
  folder[1] = '\x82';
  folder.insert(29, test::Le32Bytes(0xFFFDDC00) + test::Le32Bytes(0) + test::Le32Bytes(0x33));
  return out + folder + std::string("\x1A\x80", 2);
}

// The Acorn variant of every method `arc` writes, and of compress, the ARC tool placing what
// we place.
TEST(ArcReaderTest, AgreesWithTheArcToolOnTheAcornVariant) {
  if (!test::HaveProgram("nomarch") || !test::HaveProgram("arc")) {
    GTEST_SKIP() << "nomarch or arc is not installed";
  }
  test::ScratchDir dir;
  // Text in which no byte follows itself: the run-length stage leaves it as it is.
  std::string plain = WordText(60000, 5);
  plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
  dir.Write("PLAIN.TXT", plain);
  std::string line = "cd '" + dir.path() + "' && arc a plain.arc PLAIN.TXT >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0);
  std::string crunched = dir.Read("plain.arc");
  ASSERT_EQ(crunched[1], 8) << "arc chose another method than crunching";
  std::vector<std::string> archives = {Path(dir, "compress.arc")};
  dir.Write("compress.arc", ToAcorn(crunched, true));
  for (const std::string& made : MadeArchives(dir)) {
    archives.push_back(made + ".acorn");
    dir.Write(BaseName(archives.back()), ToAcorn(dir.Read(BaseName(made)), false));
  }
  for (const std::string& archive : archives) {
    EXPECT_EQ(test::RunTool(kArcTool, archive).status, 0) << archive;
    ExpectAgreesWithTheTools(archive, &ArcReader());
    test::ReaderOutput ours = test::ReadWithReader(ArcReader(), archive);
    EXPECT_TRUE(ours.failed.empty());
    EXPECT_EQ(ours.files.count("Docs"), 1u);
    for (const ArchiveMember& m : ours.members) EXPECT_TRUE(m.decodable) << m.name;
  }
  EXPECT_EQ(test::ReadWithReader(ArcReader(), archives[0]).files["PLAIN.TXT"], plain);
}

// The members of the PAK-only methods are named as the tool that reads them names them.
TEST(ArcReaderTest, NamesPakOnlyMembersAsTheirToolDoes) {
  if (!test::HaveProgram("unar")) GTEST_SKIP() << "unar is not installed";
  for (const std::string& archive : test::CorpusArchives("pak")) {
    SCOPED_TRACE(archive);
    test::ToolOutput tool = test::RunTool(kPakTool, archive);
    test::ReaderOutput ours = test::ReadWithReader(PakReader(), archive);
    if (tool.status != 0) continue;
    for (const ArchiveMember& m : ours.members) {
      EXPECT_FALSE(m.placed.empty()) << m.name;
      EXPECT_TRUE(tool.files.count(m.placed)) << m.placed;
    }
  }
  // The corpus's crushed member under other names, one archive each (the tool guesses the
  // code page of the names archive by archive).
  std::vector<std::string> pak = test::CorpusArchives("pak");
  auto crushed = std::find_if(pak.begin(), pak.end(), [](const std::string& p) {
    return p.find("license_crushed") != std::string::npos;
  });
  if (crushed == pak.end()) return;
  const std::string original = test::ReadFile(*crushed);
  ASSERT_GT(original.size(), 29u);
  test::ScratchDir dir;
  const std::string names[] = {"ABCDEFGHIJKLM", "readme.doc", "R\x8ESUM\x82.DOC", "a/b",
                               "DOCS\\X.TXT"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string raw = name;
    raw.resize(13, '\0');
    dir.Write("n.pak", original.substr(0, 2) + raw + original.substr(15));
    test::ToolOutput tool = test::RunTool(kPakTool, dir / "n.pak");
    Listed listed = ListBytes(PakReader(), dir.Read("n.pak"));
    ASSERT_EQ(tool.files.size(), 1u);
    ASSERT_EQ(listed.members.size(), 1u);
    EXPECT_EQ(listed.members[0].placed, tool.files.begin()->first);
  }
}

// Odd bytes in the 13-byte name field, placed exactly as the ARC tool places them.
TEST(ArcReaderTest, PlacesOddNamesAsTheArcToolDoes) {
  if (!test::HaveProgram("nomarch")) GTEST_SKIP() << "nomarch is not installed";
  const std::vector<std::string> names = {
      "a/b",         "A\\B",           "\xE9T\xC9.TX", "..",   ".",    std::string(1, '\0'),
      "x\x01y",      "LONGNAMEXXXXXZ", "sp ace",       "a*?b", "\xAF", "lower.txt",
      "AB\x80Z.TXT", "\xAE\xAE",
  };
  std::string bytes;
  for (const std::string& n : names) bytes += Member(n, n + "!\n");
  bytes += kEnd;
  test::ScratchDir dir;
  dir.Write("names.arc", bytes);
  test::ToolOutput tool = test::RunTool(kArcTool, dir / "names.arc");
  test::ReaderOutput ours = test::ReadWithReader(ArcReader(), dir / "names.arc");
  std::set<std::string> tool_names, our_names;
  for (const auto& [name, content] : tool.files) tool_names.insert(name);
  for (const ArchiveMember& m : ours.members) {
    if (!m.placed.empty()) our_names.insert(m.placed);
  }
  EXPECT_EQ(our_names, tool_names);
  EXPECT_EQ(ours.files, tool.files);
}

// How the walk of the headers ends, and what each member is, for the shapes an archive takes.
TEST(ArcReaderTest, WalksTheHeadersAsTheArcToolDoes) {
  const std::string one = Member("ONE.TXT", "one\n");
  const std::string two = Member("TWO.TXT", "two\n");
  struct Case {
    const char* what;
    const ArchiveReader& reader;
    std::string bytes;
    ListStatus status;
    std::vector<std::string> placed;  // "" for a member placed by no tool
  };
  const Case cases[] = {
      {"plain", ArcReader(), one + two + kEnd, ListStatus::kRead, {"ONE.TXT", "TWO.TXT"}},
      {"empty archive", ArcReader(), kEnd, ListStatus::kRead, {}},
      {"three bytes before", ArcReader(), "MZ!" + one + kEnd, ListStatus::kRead, {"ONE.TXT"}},
      {"four bytes before", ArcReader(), "MZ!!" + one + kEnd, ListStatus::kNotThisKind, {}},
      {"not an archive", ArcReader(), "hello, world", ListStatus::kNotThisKind, {}},
      {"empty file", ArcReader(), "", ListStatus::kNotThisKind, {}},
      {"a cut first header", ArcReader(), one.substr(0, 20), ListStatus::kNotThisKind, {}},
      {"junk between", ArcReader(), one + "XYZ" + two + kEnd, ListStatus::kDamaged, {"ONE.TXT"}},
      {"no end mark", ArcReader(), one + two, ListStatus::kDamaged, {"ONE.TXT", "TWO.TXT"}},
      {"data cut",
       ArcReader(),
       one + two.substr(0, two.size() - 1),
       ListStatus::kDamaged,
       {"ONE.TXT"}},
      {"records after the end",
       PakReader(),
       one + kEnd + "\xFE\x01comment",
       ListStatus::kRead,
       {"ONE.TXT"}},
      {"old stored header",
       ArcReader(),
       Member("OLD.COM", "\xC3", 1) + kEnd,
       ListStatus::kRead,
       {"OLD.COM"}},
      {"PAK method in an ARC",
       ArcReader(),
       Member("CR.TXT", "x", 10) + one + kEnd,
       ListStatus::kRead,
       {"", "ONE.TXT"}},
      {"PAK method in a PAK",
       PakReader(),
       Member("CR.TXT", "x", 10) + one + kEnd,
       ListStatus::kRead,
       {"CR.TXT", "ONE.TXT"}},
      {"unknown method", PakReader(), Member("U.TXT", "x", 12) + kEnd, ListStatus::kRead, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listed listed = ListBytes(c.reader, c.bytes);
    EXPECT_EQ(listed.status, c.status);
    std::vector<std::string> placed;
    for (const ArchiveMember& m : listed.members) placed.push_back(m.placed);
    EXPECT_EQ(placed, c.placed);
  }
  Listed pak =
      ListBytes(PakReader(), Member("CR.TXT", "x", 10, 1000) + Member("U", "x", 12) + kEnd);
  ASSERT_EQ(pak.members.size(), 2u);
  EXPECT_TRUE(pak.members[0].decodable);
  EXPECT_EQ(pak.members[0].size, 1000u);
  EXPECT_FALSE(pak.members[1].decodable);
  Listed acorn = ListBytes(ArcReader(), "\x1A\x8A" + one.substr(2) + std::string(12, '\0') + kEnd);
  ASSERT_EQ(acorn.members.size(), 1u);
  EXPECT_FALSE(acorn.members[0].decodable);
  EXPECT_EQ(acorn.members[0].method, "method 138");
}

// A member decodes only to its own size and its own CRC.
TEST(ArcReaderTest, DecodesOnlyWhatMatchesItsHeader) {
  struct Case {
    const char* what;
    std::string member;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"stored", Member("A", "abc"), DecodeStatus::kOk},
      {"old stored", Member("A", "abc", 1), DecodeStatus::kOk},
      {"wrong CRC", Member("A", "abc", 2, {}, 0x1234), DecodeStatus::kDamaged},
      {"shorter than its size", Member("A", "abc", 2, 4), DecodeStatus::kDamaged},
      {"longer than its size", Member("A", "abcd", 2, 3, Crc16Arc("abc")), DecodeStatus::kOk},
      {"packed", Member("A", std::string("a\x90\x05\x90\0", 5), 3, 6, Crc16Arc("aaaaa\x90")),
       DecodeStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.member + kEnd;
    ArchiveBytes fd(bytes);
    std::vector<ArchiveMember> members;
    ArcReader().list(fd, [&](const ArchiveMember& m) {
      members.push_back(m);
      return true;
    });
    ASSERT_EQ(members.size(), 1u);
    std::string out;
    EXPECT_EQ(ArcReader().decode(fd, members[0],
                                 [&](std::string_view b) {
                                   out.append(b);
                                   return true;
                                 }),
              c.status);
    EXPECT_LE(out.size(), members[0].size);
  }
}

// A small archive of every method, cut at every length and with every byte flipped: the
// reader ends every time, never hands out more than a member's size, and decodes a member
// whole only when its bytes are intact.
TEST(ArcReaderTest, SurvivesDamageAnywhere) {
  std::string archive;
  if (test::HaveProgram("arc")) {
    test::ScratchDir dir;
    dir.Write("W.TXT", WordText(300, 4));
    dir.Write("R.DAT", std::string(200, 'x') + RandomBytes(40, 5));
    dir.Write("S.TXT", std::string(400, 'e') + "etaoin shrdlu");
    ASSERT_EQ(std::system(("cd '" + dir.path() +
                           "' && arc a a.arc W.TXT R.DAT S.TXT >/dev/null 2>&1 && " +
                           "arc aq q.arc W.TXT >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string a = dir.Read("a.arc");
    std::string q = dir.Read("q.arc");
    ASSERT_GT(a.size(), 2u);
    ASSERT_GT(q.size(), 2u);
    archive = a.substr(0, a.size() - 2) + q;
  } else {
    archive = Member("A.TXT", "abc") + kEnd;
  }
  auto check = [](const std::string& bytes) {
    ArchiveBytes fd(bytes);
    std::vector<ArchiveMember> members;
    PakReader().list(fd, [&](const ArchiveMember& m) {
      members.push_back(m);
      return true;
    });
    for (const ArchiveMember& m : members) {
      if (!m.decodable) continue;
      std::uint64_t out = 0;
      DecodeStatus s = PakReader().decode(fd, m, [&](std::string_view b) {
        out += b.size();
        return true;
      });
      ASSERT_LE(out, m.size);
      if (s == DecodeStatus::kOk) {
        ASSERT_EQ(out, m.size);
      }
    }
  };
  for (std::size_t keep = 0; keep <= archive.size(); ++keep) check(archive.substr(0, keep));
  for (std::size_t at = 0; at < archive.size(); ++at) {
    std::string bytes = archive;
    bytes[at] = static_cast<char>(~bytes[at]);
    check(bytes);
  }
}

}  // namespace
}  // namespace vz
