// The ZOO reader against unar (the one ZOO extractor Debian has) on the corpus and on
// archives built here, and on directories that are cut off, loop or lie.
#include "archive/zoo.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "decode/decode_io.h"
#include "support/fixtures.h"
#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/scratch.h"
#include "support/zoo_lzw_encoder.h"

namespace vz {
namespace {

const std::vector<std::string> kUnar = {"unar", "-q", "-f", "-D", "-nr", "-o", ".", "ARCHIVE"};

// One directory entry as a test lays it out; the defaults are what an archiver writes.
struct Entry {
  std::string short_name;
  std::string data;  // original bytes
  int method = 0;    // 1: packed by the test encoder; any other: `data` kept as it is
  int type = 2;
  std::string variable = {};  // the raw variable part of a type-2 entry
  bool deleted = false;
  std::optional<std::uint16_t> crc = {};
  std::optional<std::uint32_t> size = {};
  std::optional<std::string> packed = {};  // the packed bytes, when not made from `data`
};

// An -lh5- stream of one block whose only symbol is `c`: `n` times that byte, no bits each.
std::string OneSymbolLh5(char c, std::uint16_t n) {
  std::uint64_t bits = 0;
  int count = 0;
  for (auto [value, width] : {std::pair<unsigned, int>{n, 16},
                              {0, 5},
                              {0, 5},
                              {0, 9},
                              {static_cast<unsigned char>(c), 9},
                              {0, 4},
                              {0, 4}}) {
    bits = bits << width | value;
    count += width;
  }
  bits <<= 56 - count;
  std::string out;
  for (int shift = 48; shift >= 0; shift -= 8) out += static_cast<char>(bits >> shift);
  return out;
}

// The variable part: name and folder lengths (each counting its NUL), the names, the system.
std::string Variable(std::optional<std::string> long_name, std::optional<std::string> folder) {
  std::string v;
  v += static_cast<char>(long_name ? long_name->size() + 1 : 0);
  v += static_cast<char>(folder ? folder->size() + 1 : 0);
  if (long_name) v += *long_name + '\0';
  if (folder) v += *folder + '\0';
  return v + std::string(2, '\0');
}

std::string EntryBytes(const Entry& e, std::uint32_t next, std::uint32_t data_at,
                       std::uint32_t packed) {
  std::string h;
  test::PutLe(&h, 0xFDC4A7DC, 4);
  h += static_cast<char>(e.type);
  h += static_cast<char>(e.method);
  test::PutLe(&h, next, 4);
  test::PutLe(&h, data_at, 4);
  test::PutLe(&h, 0x58B0, 2);  // 1984-05-16
  test::PutLe(&h, 0xB90D, 2);  // 23:08:26
  test::PutLe(&h, e.crc.value_or(Crc16Arc(e.data)), 2);
  test::PutLe(&h, e.size.value_or(e.data.size()), 4);
  test::PutLe(&h, packed, 4);
  h += std::string("\2\1", 2);
  h += static_cast<char>(e.deleted);
  h += std::string(7, '\0');  // structure, comment position and length
  std::string short_field = e.short_name;
  short_field.resize(13, '\0');
  h += short_field;
  if (e.type == 2) {
    test::PutLe(&h, e.variable.size(), 2);
    h += "\x7F";  // time zone unknown
    test::PutLe(&h, 0, 2);
    h += e.variable;
  }
  return h;
}

std::string Archive(const std::vector<Entry>& entries) {
  std::string out = "ZOO 2.10 Archive.\x1A";
  out.resize(20, '\0');
  test::PutLe(&out, 0xFDC4A7DC, 4);
  test::PutLe(&out, 42, 4);
  test::PutLe(&out, static_cast<std::uint32_t>(-42), 4);
  out += std::string("\2\0\1", 3) + std::string(7, '\0');
  for (const Entry& e : entries) {
    std::string packed = e.packed ? *e.packed : e.method == 1 ? test::EncodeZooLzw(e.data) : e.data;
    std::uint32_t data_at = out.size() + EntryBytes(e, 0, 0, 0).size();
    out += EntryBytes(e, data_at + packed.size(), data_at, packed.size()) + packed;
  }
  return out + EntryBytes({}, 0, 0, 0);
}

std::vector<ArchiveMember> List(std::string_view bytes, ListStatus* status) {
  std::vector<ArchiveMember> members;
  *status = ZooReader().list(ArchiveBytes(bytes), [&](const ArchiveMember& m) {
    members.push_back(m);
    return true;
  });
  return members;
}

std::string Text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "Line " + std::to_string(i * 7 % 131) + ".\r\n";
  s.resize(n);
  return s;
}

std::set<std::string> PlacedNames(const test::ReaderOutput& ours) {
  std::set<std::string> names;
  for (const ArchiveMember& m : ours.members) {
    if (!m.placed.empty()) names.insert(m.placed);
  }
  return names;
}

std::set<std::string> Keys(const std::map<std::string, std::string>& files) {
  std::set<std::string> keys;
  for (const auto& [name, bytes] : files) keys.insert(name);
  return keys;
}

TEST(ZooReader, AgreesWithUnarOnEveryArchive) {
  if (!test::HaveProgram("unar")) GTEST_SKIP() << "unar is not installed";
  test::ScratchDir dir;
  std::vector<std::string> archives = test::CorpusArchives("zoo");
  auto made = [&](const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    archives.push_back(dir / name);
  };
  made("STORED.ZOO", fixtures::Build(fixtures::Format::kZoo, {{"READ.ME", "stored\r\n"},
                                                              {"docs/Manual.Text", Text(70000)},
                                                              {"EMPTY.TXT", ""}}));
  made("LZW.ZOO", Archive({{"lzw.txt", Text(50000), 1, 2, Variable("Lzw.Txt", "doc")},
                           {"one.txt", "1", 1},
                           {"noise.bin",
                            fixtures::Build(fixtures::Format::kArc, {}) +
                                std::string(100000, '\xAA') + Text(9000),
                            1, 1},
                           {"same.txt", "first", 0},
                           {"same.txt", "second", 1},
                           {"lh5.txt",
                            std::string(3000, 'A'),
                            2,
                            2,
                            Variable("Lh5.Txt", {}),
                            false,
                            {},
                            {},
                            OneSymbolLh5('A', 3000)}}));
  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    test::ReaderOutput ours = test::ReadWithReader(ZooReader(), archive);
    test::ToolOutput tool = test::RunTool(kUnar, archive);
    EXPECT_EQ(ours.status, ListStatus::kRead);
    EXPECT_EQ(tool.status, 0);
    EXPECT_EQ(PlacedNames(ours), Keys(tool.files));
    EXPECT_TRUE(ours.failed.empty());
    for (const ArchiveMember& m : ours.members) {
      if (!m.decodable) continue;
      ASSERT_TRUE(ours.files.count(m.placed)) << m.placed;
      EXPECT_TRUE(ours.files[m.placed] == tool.files[m.placed]) << m.placed;
    }
  }
}

TEST(ZooReader, PlacesTheNameTheExtractionPlaces) {
  struct Case {
    const char* what;
    Entry entry;
    std::string placed;
    bool unar_agrees = true;  // unar places it flat in its folder (or fails to, as we do)
  } cases[] = {
      {"the 8.3 name", {"readme.txt", "x", 0, 1}, "readme.txt"},
      {"its case kept", {"README.TXT", "x", 0, 2}, "README.TXT"},
      {"only the first 12 bytes of the 8.3 field", {"ABCDEFGH.TXTZ", "x", 0, 1}, "ABCDEFGH.TXT"},
      {"the long name first",
       {"longname.tex", "x", 0, 2, Variable("LongName.Text", {})},
       "LongName.Text"},
      {"the folder dropped", {"x.txt", "x", 0, 2, Variable("x.txt", "a/b")}, "x.txt"},
      {"the 8.3 name under a folder", {"X.TXT", "x", 0, 2, Variable({}, "sub")}, "X.TXT"},
      {"a generation",
       {"v.txt", "x", 0, 2, Variable({}, {}) + std::string("\0\0\0\5\0\0", 6)},
       "v.txt;5"},
      {"`/` in a name", {"a/b.txt", "x", 0, 1}, "a_b.txt"},
      {"`\\` in a name", {"a\\b.txt", "x", 0, 1}, "b.txt"},
      {"a trailing `\\`", {"abc\\", "x", 0, 1}, "abc"},
      {"NULs in the long name", {"x.txt", "x", 0, 2, std::string("\6\0ab\0cd\0\0\0", 10)}, "ab_cd"},
      {"a drive", {"C:X.TXT", "x", 0, 1}, "X.TXT"},
      {"a drive after `\\`", {"a\\C:x", "x", 0, 1}, "x"},
      {"no drive", {"AB:X.TXT", "x", 0, 1}, "AB:X.TXT"},
      {"`..` as the name", {"x.txt", "x", 0, 2, Variable("..", {})}, "__Parent__"},
      {"`..` takes back the folder", {"x.txt", "x", 0, 2, Variable("..", "a/b")}, "a"},
      {"`..` takes back the only folder", {"x.txt", "x", 0, 2, Variable("..", "sub")}, ""},
      {"`.` after a folder", {"x.txt", "x", 0, 2, Variable(".", "sub")}, "sub"},
      {"`..` after `\\`", {"a\\..", "x", 0, 1}, ""},
      {"no name", {"", "x", 0, 1}, ""},
      {"bytes above 127 kept", {"caf\x82.txt", "x", 0, 1}, "caf\x82.txt", false},
      {"`..\\` in the folder", {"x.txt", "x", 0, 2, Variable({}, "..\\..")}, "x.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = Archive({c.entry});
    ListStatus status;
    std::vector<ArchiveMember> members = List(bytes, &status);
    EXPECT_EQ(status, ListStatus::kRead);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].placed, c.placed);
    if (!c.unar_agrees || !test::HaveProgram("unar")) continue;
    test::ScratchDir dir;
    dir.Write("A.ZOO", bytes);
    std::set<std::string> placed;
    if (!c.placed.empty()) placed.insert(c.placed);
    EXPECT_EQ(Keys(test::RunTool(kUnar, dir / "A.ZOO").files), placed);
  }
  ListStatus status;
  std::vector<ArchiveMember> members =
      List(Archive({{"x.txt", "x", 0, 2, Variable("Long.Txt", "a/b")}}), &status);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "a/b/Long.Txt") << "the stored name keeps its folder";
}

TEST(ZooReader, FollowsTheChainAndStopsWhereItBreaks) {
  std::string two = Archive({{"a.txt", "first", 1}, {"b.txt", "second"}});
  std::string second_entry = "\xDC\xA7\xC4\xFD\x02";
  std::size_t first_next = 42 + 6;
  std::size_t second = two.find(second_entry, 43);
  auto with_first_next = [&](std::uint32_t next) {
    std::string bytes = two;
    std::string field;
    test::PutLe(&field, next, 4);
    bytes.replace(first_next, 4, field);
    return bytes;
  };
  std::string not_zoo = two;
  not_zoo[20] = 'x';
  struct Case {
    const char* what;
    std::string bytes;
    ListStatus status;
    std::vector<std::string> placed;
  } cases[] = {
      {"both members", two, ListStatus::kRead, {"a.txt", "b.txt"}},
      {"deleted entries skipped",
       Archive({{"old.txt", "gone", 0, 2, {}, true}, {"new.txt", "here"}}),
       ListStatus::kRead,
       {"new.txt"}},
      {"entries without a variable part",
       Archive({{"ONE.TXT", "1", 0, 1}, {"TWO.TXT", "2", 1, 0}}),
       ListStatus::kRead,
       {"ONE.TXT", "TWO.TXT"}},
      {"an empty archive", Archive({}), ListStatus::kRead, {}},
      {"a chain pointing back", with_first_next(42), ListStatus::kDamaged, {"a.txt"}},
      {"a chain pointing past the end", with_first_next(1u << 30), ListStatus::kDamaged, {"a.txt"}},
      {"a chain pointing into data", with_first_next(second - 7), ListStatus::kDamaged, {"a.txt"}},
      {"no trailer", two.substr(0, two.size() - 20), ListStatus::kDamaged, {"a.txt", "b.txt"}},
      {"no tag", not_zoo, ListStatus::kNotThisKind, {}},
      {"a header cut short", two.substr(0, 27), ListStatus::kNotThisKind, {}},
      {"the first entry cut short", two.substr(0, 60), ListStatus::kDamaged, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListStatus status;
    std::vector<std::string> placed;
    for (const ArchiveMember& m : List(c.bytes, &status)) placed.push_back(m.placed);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(placed, c.placed);
  }
  int seen = 0;
  EXPECT_EQ(ZooReader().list(ArchiveBytes(two), [&](const ArchiveMember&) { return ++seen < 1; }),
            ListStatus::kStopped);
  EXPECT_EQ(seen, 1);
}

TEST(ZooReader, DecodesOnlyWhatMatchesItsEntry) {
  struct Case {
    const char* what;
    Entry entry;
    DecodeStatus status;
    std::string out = {};  // what a kOk decoding gives
  } cases[] = {
      {"stored", {"s.txt", "stored"}, DecodeStatus::kOk, "stored"},
      {"LZW", {"l.txt", Text(20000), 1}, DecodeStatus::kOk, Text(20000)},
      {"an empty member", {"e.txt", "", 1}, DecodeStatus::kOk, ""},
      {"-lh5-",
       {"h.txt", "hhhh", 2, 2, {}, false, {}, {}, OneSymbolLh5('h', 4)},
       DecodeStatus::kOk,
       "hhhh"},
      {"-lh5- ending before the size",
       {"h.txt", "hhhhh", 2, 2, {}, false, {}, {}, OneSymbolLh5('h', 4)},
       DecodeStatus::kDamaged},
      {"a wrong CRC", {"c.txt", "stored", 0, 2, {}, false, 0x1234}, DecodeStatus::kDamaged},
      {"a wrong CRC after LZW", {"c.txt", Text(999), 1, 2, {}, false, 1}, DecodeStatus::kDamaged},
      {"less data than the size",
       {"s.txt", "stored", 0, 2, {}, false, {}, 30},
       DecodeStatus::kDamaged},
      {"LZW ending before the size",
       {"s.txt", Text(500), 1, 2, {}, false, {}, 501},
       DecodeStatus::kDamaged},
      {"more data than the size, cut at it",
       {"s.txt", "stored", 0, 2, {}, false, Crc16Arc("sto"), 3},
       DecodeStatus::kOk,
       "sto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = Archive({c.entry});
    ListStatus status;
    std::vector<ArchiveMember> members = List(bytes, &status);
    ASSERT_EQ(members.size(), 1u);
    std::string out;
    EXPECT_EQ(ZooReader().decode(ArchiveBytes(bytes), members[0],
                                 [&](std::string_view b) {
                                   out.append(b);
                                   return true;
                                 }),
              c.status);
    EXPECT_LE(out.size(), members[0].size);
    if (c.status == DecodeStatus::kOk) {
      EXPECT_TRUE(out == c.out);
    }
  }
  std::string unknown = Archive({{"m.txt", "data", 3}});
  ListStatus status;
  std::vector<ArchiveMember> members = List(unknown, &status);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_FALSE(members[0].decodable);
  std::string big = Archive({{"b.txt", Text(300000), 1}});
  members = List(big, &status);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(
      ZooReader().decode(ArchiveBytes(big), members[0], [](std::string_view) { return false; }),
      DecodeStatus::kStopped);
}

// Cut anywhere or with any byte spoiled, an archive still ends its listing, and no member
// decodes to more than its size or to kOk with another length.
TEST(ZooReader, SurvivesEveryCutAndEveryBadByte) {
  std::string archive =
      Archive({{"a.txt", Text(700), 1, 2, Variable("Long A.txt", "dir")},
               {"B.TXT", "stored bytes", 0, 1},
               {"c.txt", std::string(900, 'c'), 1},
               {"d.txt", std::string(90, 'd'), 2, 2, {}, false, {}, {}, OneSymbolLh5('d', 90)}});
  auto check = [](const std::string& bytes) {
    ArchiveBytes file(bytes);
    std::vector<ArchiveMember> members;
    ZooReader().list(file, [&](const ArchiveMember& m) {
      members.push_back(m);
      return true;
    });
    for (const ArchiveMember& m : members) {
      if (!m.decodable) continue;
      std::uint64_t given = 0;
      DecodeStatus s = ZooReader().decode(file, m, [&](std::string_view b) {
        given += b.size();
        return true;
      });
      ASSERT_LE(given, m.size);
      ASSERT_TRUE(s != DecodeStatus::kOk || given == m.size);
    }
  };
  for (std::size_t keep = 0; keep < archive.size(); ++keep) check(archive.substr(0, keep));
  for (std::size_t at = 0; at < archive.size(); ++at) check(fixtures::CorruptAt(archive, at));
}

}  // namespace
}  // namespace vz
