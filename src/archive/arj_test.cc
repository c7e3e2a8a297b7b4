// The ARJ reader against arj itself: on the corpus and on archives arj makes with every
// method, the same files with the same bytes; on hand-built headers, the names arj places
// (asked of arj wherever it is safe to run on them); on damage, nothing wrong and no more.
#include "archive/arj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

const std::vector<std::string> kArjExtract = {"arj", "e", "-y", "-hy", "-+", "ARCHIVE"};

// One basic header (id, size, body, CRC) with no extended header, then `data` as stored.
struct Member {
  std::string name = {};
  std::string data = "some text\r\n";
  std::uint8_t host = 0;
  std::uint8_t flags = 0x10;
  std::uint8_t method = 0;
  std::uint8_t type = 0;
  std::uint16_t cut = 0;
  std::uint16_t chapters = 0;  // first chapter, then last chapter in the high byte
  std::uint8_t first_size = 30;
  std::string extended = {};  // one extended header's bytes, if any

  std::string Bytes() const {
    std::string body = std::string{static_cast<char>(first_size),
                                   11,
                                   1,
                                   static_cast<char>(host),
                                   static_cast<char>(flags),
                                   static_cast<char>(method),
                                   static_cast<char>(type),
                                   0} +
                       test::Le32Bytes(0x5A000000) + test::Le32Bytes(data.size()) +
                       test::Le32Bytes(data.size()) + test::Le32Bytes(Crc32(data)) +
                       test::Le16Bytes(cut) + test::Le16Bytes(0x20) + test::Le16Bytes(chapters);
    body.resize(std::max<std::size_t>(body.size(), first_size), '\0');
    body += name + '\0' + '\0';
    std::string ext;
    if (!extended.empty())
      ext = test::Le16Bytes(extended.size()) + extended + test::Le32Bytes(Crc32(extended));
    return "\x60\xEA" + test::Le16Bytes(body.size()) + body + test::Le32Bytes(Crc32(body)) + ext +
           test::Le16Bytes(0) + data;
  }
};

std::string MainHeader(std::uint16_t chapters = 0) {
  Member m{.name = "A.ARJ", .data = "", .type = 2, .chapters = chapters};
  return m.Bytes();
}

const std::string kEnd("\x60\xEA\0\0", 4);

std::string Archive(const std::vector<Member>& members, std::uint16_t chapters = 0) {
  std::string bytes = MainHeader(chapters);
  for (const Member& m : members) bytes += m.Bytes();
  return bytes + kEnd;
}

std::set<std::string> Names(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  return names;
}

// Our files equal arj's, byte for byte; every member we may decode decodes.
void ExpectSameAsArj(const std::string& archive) {
  test::ToolOutput tool = test::RunTool(kArjExtract, archive);
  test::ReaderOutput ours = test::ReadWithReader(ArjReader(), archive);
  EXPECT_EQ(ours.status, ListStatus::kRead) << archive;
  EXPECT_TRUE(ours.failed.empty()) << archive << ": " << ours.failed.begin()->first;
  EXPECT_EQ(Names(ours.files), Names(tool.files)) << archive;
  for (const auto& [name, bytes] : ours.files) {
    EXPECT_TRUE(tool.files.count(name) && tool.files.at(name) == bytes) << archive << ": " << name;
  }
}

TEST(Arj, SameFilesAsArjOnTheCorpusAndOnEveryMethod) {
  if (!test::HaveProgram("arj")) GTEST_SKIP() << "arj is not installed";
  std::vector<std::string> archives = test::CorpusArchives("arj");
  test::ScratchDir dir;
  std::string words;
  for (int i = 0; words.size() < 150000; ++i) {
    words += std::to_string(i * 7919 % 1000) + (i % 13 ? " listing " : " upload\r\n");
  }
  std::string random;
  for (std::uint32_t x = 1; random.size() < 70000;) {
    x = x * 1103515245 + 12345;
    random += static_cast<char>(x >> 23);
  }
  dir.Write("SMALL.TXT", "A short text.\r\n");
  dir.Write("WORDS.TXT", words);
  dir.Write("SAME.TXT", std::string(200000, 'A') + std::string(3000, 'b'));
  dir.Write("RANDOM.BIN", random);
  dir.Write("EMPTY.TXT", "");
  for (int method = 0; method <= 4; ++method) {
    std::string name = "M" + std::to_string(method) + ".ARJ";
    std::string command = "cd " + dir.path() + " && arj a -y -m" + std::to_string(method) + " " +
                          name + " SMALL.TXT WORDS.TXT SAME.TXT RANDOM.BIN EMPTY.TXT >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    archives.push_back(dir / name);
  }
  // Two volumes: a file split between them, the first part in the first.
  std::string command = "cd " + dir.path() +
                        " && arj a -y -m1 -v60k VOL.ARJ WORDS.TXT SMALL.TXT RANDOM.BIN >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  archives.push_back(dir / "VOL.ARJ");
  archives.push_back(dir / "VOL.A01");
  for (const std::string& archive : archives) ExpectSameAsArj(archive);
}

TEST(Arj, PlacedNames) {
  struct Case {
    const char* what;
    Member member;
    std::string placed;  // what arj leaves as a plain file, flattened
    bool ask_arj;        // arj may be run on it: it ends and writes only below its folder
  } cases[] = {
      {"a path cut where the header says", {.name = "DIR/SUB/A.TXT", .cut = 4}, "A.TXT", true},
      {"a path kept gives its last part", {.name = "DIR/B.TXT"}, "B.TXT", true},
      {"the cut inside a word", {.name = "DIRX/CCC.TXT", .cut = 6}, "CC.TXT", true},
      {"a backslash is a plain character", {.name = "DIR\\D.TXT", .flags = 0}, "DIR\\D.TXT", true},
      {"a Unix host's name is cut at its last slash, not at the offset",
       {.name = "DIR/E.TXT", .host = 2, .cut = 2},
       "E.TXT",
       true},
      {"nor is a Unix name without a slash",
       {.name = "FFF.TXT", .host = 2, .cut = 2},
       "FFF.TXT",
       true},
      {"a Windows host's offset holds", {.name = "GGG.TXT", .host = 11, .cut = 2}, "G.TXT", true},
      {"case and high bytes as stored", {.name = "low\x80\xE1.txt"}, "low\x80\xE1.txt", true},
      {"a text file", {.name = "TEXT.TXT", .type = 1}, "TEXT.TXT", true},
      {"a folder", {.name = "FOLDER", .data = "", .type = 3}, "", true},
      {"a volume label", {.name = "LABEL", .type = 4}, "", true},
      {"a chapter label", {.name = "<<<001>>>", .data = "", .type = 5}, "", true},
      {"the rest of a file from the volume before",
       {.name = "REST.TXT", .flags = 0x18, .first_size = 34},
       "",
       true},
      {"the offset at the end of the name", {.name = "H.TXT", .cut = 5}, "", true},
      {"a name ending in a slash", {.name = "DIR/"}, "", true},
      {"the longest name a folder holds",
       {.name = std::string(255, 'N')},
       std::string(255, 'N'),
       true},
      {"one longer", {.name = std::string(256, 'N')}, "", true},
      {"an extended header is passed over",
       {.name = "EXT.TXT", .extended = "more"},
       "EXT.TXT",
       true},
      // arj takes its name from the fixed fields here.
      {"a header too short for its fields", {.name = "SHORT.TXT", .first_size = 20}, "", false},
      // arj never ends on these: nothing it starts is placed.
      {"the offset past the name", {.name = "I.TXT", .cut = 40}, "", false},
      {"a name cut to a leading dot", {.name = "AB.TXT", .cut = 2}, "", false},
      {"a Unix name with a leading dot", {.name = "DIR/.J", .host = 2}, "", false},
      {"a name of dots", {.name = "..\\..\\K.TXT", .flags = 0}, "", false},
  };
  bool have_arj = test::HaveProgram("arj");
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.Write("A.ARJ", Archive({c.member, {.name = "NEXT.TXT"}}));
    test::ReaderOutput ours = test::ReadWithReader(ArjReader(), dir / "A.ARJ");
    EXPECT_EQ(ours.status, ListStatus::kRead) << c.what;
    ASSERT_EQ(ours.members.size(), 2u) << c.what;
    EXPECT_EQ(ours.members[0].placed, c.placed) << c.what;
    EXPECT_EQ(ours.members[1].placed, "NEXT.TXT") << c.what;
    if (!c.placed.empty()) {
      EXPECT_EQ(ours.files[c.placed], c.member.data) << c.what;
    }
    if (have_arj && c.ask_arj) {
      EXPECT_EQ(Names(ours.files), Names(test::RunTool(kArjExtract, dir / "A.ARJ").files))
          << c.what;
    }
  }
}

TEST(Arj, MembersOfTheCurrentChapter) {
  // Chapter 3 is the archive's; a member lives from its first chapter to its last.
  std::vector<Member> members;
  std::set<std::string> expected;
  for (int first = 0; first <= 4; ++first) {
    for (int last = 0; last <= 4; ++last) {
      std::string name = "C" + std::to_string(first) + std::to_string(last) + ".TXT";
      members.push_back({.name = name, .chapters = static_cast<std::uint16_t>(first | last << 8)});
      if (last >= 3 || first > 3) expected.insert(name);
    }
  }
  test::ScratchDir dir;
  dir.Write("A.ARJ", Archive(members, 0x0300));
  test::ReaderOutput ours = test::ReadWithReader(ArjReader(), dir / "A.ARJ");
  EXPECT_EQ(Names(ours.files), expected);
  if (test::HaveProgram("arj")) {
    EXPECT_EQ(Names(test::RunTool(kArjExtract, dir / "A.ARJ").files), expected);
  }
}

TEST(Arj, KindsOfMembersAndMethods) {
  test::ScratchDir dir;
  dir.Write("A.ARJ", Archive({{.name = "GARBLED.TXT", .flags = 0x11},
                              {.name = "METHOD5.TXT", .method = 5},
                              {.name = "FASTEST.TXT", .data = "", .method = 4}}));
  test::ReaderOutput ours = test::ReadWithReader(ArjReader(), dir / "A.ARJ");
  ASSERT_EQ(ours.members.size(), 3u);
  EXPECT_TRUE(ours.members[0].encrypted);
  EXPECT_TRUE(ours.members[0].decodable);
  EXPECT_FALSE(ours.members[1].encrypted);
  EXPECT_FALSE(ours.members[1].decodable);
  EXPECT_EQ(ours.files, (std::map<std::string, std::string>{{"FASTEST.TXT", ""}}));
}

TEST(Arj, TheArchiveAfterAProgram) {
  std::string archive = Archive({{.name = "READ.ME"}});
  std::string false_id =
      "\x60\xEA" + test::Le16Bytes(40) + std::string(44, 'x');  // a CRC that fails
  struct Case {
    const char* what;
    std::string bytes;
    ListStatus status;
    std::size_t members;
  } cases[] = {
      {"right at the start", archive, ListStatus::kRead, 1},
      {"after a program and a false id", "MZ" + false_id + std::string(70000, '\x90') + archive,
       ListStatus::kRead, 1},
      {"after 16 MiB: too far", std::string(1u << 24, '\0') + archive, ListStatus::kNotThisKind, 0},
      {"no header anywhere", std::string(5000, '\x60'), ListStatus::kNotThisKind, 0},
      {"an empty file", "", ListStatus::kNotThisKind, 0},
      // The first header found is the main one, whatever it says: its data is no header.
      {"a member header first", Member{.name = "X.TXT"}.Bytes() + archive, ListStatus::kDamaged, 0},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.Write("A.EXE", c.bytes);
    test::ReaderOutput ours = test::ReadWithReader(ArjReader(), dir / "A.EXE");
    EXPECT_EQ(ours.status, c.status) << c.what;
    EXPECT_EQ(ours.members.size(), c.members) << c.what;
    if (test::HaveProgram("arj") && c.bytes.size() < (1u << 24)) {
      EXPECT_EQ(Names(ours.files), Names(test::RunTool(kArjExtract, dir / "A.EXE").files))
          << c.what;
    }
  }
}

TEST(Arj, DamagedHeadersEndTheList) {
  std::string a = Member{.name = "A.TXT"}.Bytes();
  std::string b = Member{.name = "B.TXT"}.Bytes();
  std::string bad_crc = b;
  bad_crc[10] ^= 1;
  std::string bad_extended = Member{.name = "E.TXT", .extended = "more"}.Bytes();
  bad_extended[bad_extended.size() - 2 - 4 - 11] ^= 1;  // the extended header's CRC
  std::string huge = "\x60\xEA" + test::Le16Bytes(2601) + std::string(2605, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t members;
  } cases[] = {
      {"a header's CRC", MainHeader() + a + bad_crc + b + kEnd, 1},
      {"an extended header's CRC", MainHeader() + a + bad_extended + b + kEnd, 1},
      {"a header larger than any", MainHeader() + a + huge + b + kEnd, 1},
      {"no id where a header belongs", MainHeader() + a + "junk" + b + kEnd, 1},
      {"no end", MainHeader() + a + b, 2},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.Write("A.ARJ", c.bytes);
    test::ReaderOutput ours = test::ReadWithReader(ArjReader(), dir / "A.ARJ");
    EXPECT_EQ(ours.status, ListStatus::kDamaged) << c.what;
    EXPECT_EQ(ours.members.size(), c.members) << c.what;
    if (test::HaveProgram("arj")) {
      EXPECT_EQ(Names(ours.files), Names(test::RunTool(kArjExtract, dir / "A.ARJ").files))
          << c.what;
    }
  }
}

// Every member of `bytes` decoded: never more than its size, kOk only with all of it.
void ExpectBoundedDecoding(const std::string& bytes, const char* what, std::size_t cut) {
  ArchiveBytes fd(bytes);
  std::vector<ArchiveMember> members;
  ArjReader().list(fd, [&](const ArchiveMember& m) {
    members.push_back(m);
    return true;
  });
  for (const ArchiveMember& m : members) {
    std::uint64_t out = 0;
    DecodeStatus s = ArjReader().decode(fd, m, [&](std::string_view b) {
      out += b.size();
      return true;
    });
    ASSERT_LE(out, m.size) << what << " at " << cut;
    if (s == DecodeStatus::kOk) {
      ASSERT_EQ(out, m.size) << what << " at " << cut;
    }
  }
}

TEST(Arj, TruncatedAndCorruptArchives) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i % 7) + " of the text\r\n";
  std::string bytes;
  if (test::HaveProgram("arj")) {
    test::ScratchDir dir;
    dir.Write("T.TXT", text);
    dir.Write("S.TXT", "stored");
    std::string command = "cd " + dir.path() + " && arj a -y -m4 A.ARJ T.TXT S.TXT >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    bytes = dir.Read("A.ARJ");
  } else {
    bytes = Archive({{.name = "T.TXT", .data = text}, {.name = "S.TXT", .data = "stored"}});
  }
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ExpectBoundedDecoding(bytes.substr(0, n), "truncated", n);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (char flip : {'\x01', '\x80', '\xFF'}) {
      std::string corrupt = bytes;
      corrupt[i] ^= flip;
      ExpectBoundedDecoding(corrupt, "corrupt", i);
    }
  }
}

}  // namespace
}  // namespace vz
