// The ZIP reader against unzip itself, run as the adapter runs it: on the real archives of the
// corpus, on archives made by zip and python3's zipfile, and on hand-built ones for the names
// unzip places, every member we decode has exactly unzip's bytes and the names agree.
#include "archive/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/raw_deflate.h"
#include "support/scratch.h"

namespace vz {
namespace {

const std::vector<std::string> kUnzip = {"unzip", "-j", "-o", "-qq", "-P", "x", "ARCHIVE"};

// One hand-built member, stored.
struct Entry {
  std::string name;
  std::string data;
  int host = 0;
  int version = 20;  // "version made by", low byte
  std::uint32_t external = 0;
  std::uint16_t flags = 0;
  int needed = 10;
  int method = 0;
  std::string packed = {};  // the data as stored, where the method is not 0
  // The original size the local header and the central header record, where it is not the
  // data's.
  std::optional<std::uint32_t> local_size = std::nullopt;
  std::optional<std::uint32_t> central_size = std::nullopt;
};

// A ZIP of members after `prefix`, its offsets counted from the file's start when
// `offsets_fixed`, from the archive proper otherwise (a stub put before a finished archive).
std::string BuildZip(const std::vector<Entry>& entries, std::string_view prefix = "",
                     bool offsets_fixed = false) {
  std::string out(prefix);
  std::string cd;
  std::uint32_t base = offsets_fixed ? 0 : static_cast<std::uint32_t>(prefix.size());
  for (const Entry& e : entries) {
    const std::string& packed = e.method == 0 ? e.data : e.packed;
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::uint32_t offset = static_cast<std::uint32_t>(out.size()) - base;
    auto common = [&](std::string* s, std::optional<std::uint32_t> size) {
      test::PutLe(s, e.flags, 2);
      test::PutLe(s, static_cast<unsigned>(e.method), 2);
      test::PutLe(s, 0x00210000, 4);
      test::PutLe(s, crc, 4);
      test::PutLe(s, static_cast<std::uint32_t>(packed.size()), 4);
      test::PutLe(s, size.value_or(static_cast<std::uint32_t>(e.data.size())), 4);
      test::PutLe(s, static_cast<unsigned>(e.name.size()), 2);
      test::PutLe(s, 0, 2);
    };
    test::PutLe(&out, 0x04034b50, 4);
    test::PutLe(&out, static_cast<unsigned>(e.needed), 2);
    common(&out, e.local_size);
    out += e.name + packed;
    test::PutLe(&cd, 0x02014b50, 4);
    test::PutLe(&cd, static_cast<unsigned>(e.host << 8 | e.version), 2);
    test::PutLe(&cd, static_cast<unsigned>(e.needed), 2);
    common(&cd, e.central_size);
    test::PutLe(&cd, 0, 2);
    test::PutLe(&cd, 0, 2);
    test::PutLe(&cd, 0, 2);
    test::PutLe(&cd, e.external, 4);
    test::PutLe(&cd, offset, 4);
    cd += e.name;
  }
  std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size()) - base;
  out += cd;
  test::PutLe(&out, 0x06054b50, 4);
  test::PutLe(&out, 0, 4);
  test::PutLe(&out, static_cast<unsigned>(entries.size()), 2);
  test::PutLe(&out, static_cast<unsigned>(entries.size()), 2);
  test::PutLe(&out, static_cast<std::uint32_t>(cd.size()), 4);
  test::PutLe(&out, cd_offset, 4);
  test::PutLe(&out, 0, 2);
  return out;
}

// Every member we decode has unzip's bytes; where unzip succeeds, we place the same names,
// decode every member of a method we know and read the whole directory.
void ExpectAgreesWithUnzip(const std::string& archive) {
  SCOPED_TRACE(archive);
  test::ToolOutput tool = test::RunTool(kUnzip, archive);
  test::ReaderOutput ours = test::ReadWithReader(ZipReader(), archive);
  for (const auto& [name, bytes] : ours.files) {
    auto it = tool.files.find(name);
    if (it != tool.files.end()) {
      EXPECT_EQ(bytes, it->second) << name;
    }
  }
  if (tool.status >= 2) return;
  std::set<std::string> placed;
  for (const ArchiveMember& m : ours.members) {
    if (!m.placed.empty() && !m.encrypted) placed.insert(m.placed);
  }
  std::set<std::string> written;
  for (const auto& [name, bytes] : tool.files) written.insert(name);
  EXPECT_EQ(placed, written);
  EXPECT_TRUE(ours.failed.empty());
  EXPECT_EQ(ours.status, ListStatus::kRead);
}

TEST(ZipReader, AgreesWithUnzipOnTheCorpus) {
  if (!test::HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  std::vector<std::string> archives = test::CorpusArchives("zip");
  if (archives.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string& archive : archives) ExpectAgreesWithUnzip(archive);
}

// Files of every size class that matters: empty, one byte, text, incompressible, larger than
// the output window, and one in a folder.
void MakeInputs(const test::ScratchDir& dir) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of text\r\n";
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    noise.push_back(static_cast<char>(x >> 24));
  }
  dir.MakeDir("in");
  dir.MakeDir("in/sub");
  dir.Write("in/EMPTY.TXT", "");
  dir.Write("in/ONE", "1");
  dir.Write("in/README.TXT", text);
  dir.Write("in/NOISE.BIN", noise);
  dir.Write("in/sub/Deep.Doc", text + noise.substr(0, 1000) + text);
}

TEST(ZipReader, AgreesWithUnzipOnArchivesZipAndPythonMake) {
  if (!test::HaveProgram("unzip") || !test::HaveProgram("zip")) GTEST_SKIP() << "no zip/unzip";
  const std::string py =
      "python3 -c \"import zipfile,os,sys; z=zipfile.ZipFile('../a.zip','w',%s); "
      "[z.write(os.path.join(r,f)) for r,d,fs in os.walk('.') for f in fs]; z.close()\"";
  const char* stub = "printf 'MZ stub of a self-extractor\\0\\1\\2' > ../stub && ";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"stored", "zip -q -r -0 ../a.zip ."},
      {"deflated", "zip -q -r -9 ../a.zip ."},
      {"descriptors", "zip -q -r -fd ../a.zip ."},
      {"zip64 records", "zip -q -r -fz ../a.zip ."},
      {"streamed", "cat README.TXT NOISE.BIN | zip -q - - > ../a.zip"},
      {"python stored", std::string(py).replace(py.find("%s"), 2, "zipfile.ZIP_STORED")},
      {"python deflated", std::string(py).replace(py.find("%s"), 2, "zipfile.ZIP_DEFLATED")},
      {"bzip2", "zip -q -r -Z bzip2 ../a.zip ."},
      {"bzip2 streamed", "cat README.TXT NOISE.BIN | zip -q -Z bzip2 - - > ../a.zip"},
      {"7zz deflate64", "7zz a -tzip -mm=Deflate64 -mx=9 -bso0 -bsp0 ../a.zip ."},
      {"stub before",
       std::string(stub) + "zip -q -r ../b.zip . && cat ../stub ../b.zip > ../a.zip"},
      {"stub adjusted",
       std::string(stub) +
           "zip -q -r ../b.zip . && cat ../stub ../b.zip > ../a.zip && zip -q -A ../a.zip"},
      {"encrypted and not",
       "zip -q -P secret ../a.zip README.TXT ONE && zip -q ../a.zip NOISE.BIN"},
  };
  for (const auto& [what, command] : cases) {
    SCOPED_TRACE(what);
    test::ScratchDir dir;
    MakeInputs(dir);
    std::string cmd = "cd " + dir.path() + "/in && " + command;
    if (std::string(what).rfind("python", 0) == 0 && !test::HaveProgram("python3")) continue;
    if (std::string(what).rfind("7zz", 0) == 0 && !test::HaveProgram("7zz")) {
      std::cerr << "SKIPPED: " << what << ": 7zz (Debian package 7zip) is not installed\n";
      continue;
    }
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ExpectAgreesWithUnzip(dir / "a.zip");
  }
}

// unzip reads no LZMA member (it needs version 6.3): each decodes to the file python3's
// zipfile wrote it from and is placed under its own name.
TEST(ZipReader, DecodesLzmaMembers) {
  if (!test::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  test::ScratchDir dir;
  MakeInputs(dir);
  std::string cmd = "cd " + dir.path() +
                    "/in && python3 -c \"import zipfile,os; "
                    "z=zipfile.ZipFile('../a.zip','w',zipfile.ZIP_LZMA); "
                    "[z.write(os.path.join(r,f)) for r,d,fs in os.walk('.') for f in fs]; "
                    "z.close()\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  test::ReaderOutput ours = test::ReadWithReader(ZipReader(), dir / "a.zip");
  EXPECT_EQ(ours.status, ListStatus::kRead);
  EXPECT_TRUE(ours.failed.empty());
  const std::map<std::string, std::string> expected = {{"EMPTY.TXT", dir.Read("in/EMPTY.TXT")},
                                                       {"ONE", dir.Read("in/ONE")},
                                                       {"README.TXT", dir.Read("in/README.TXT")},
                                                       {"NOISE.BIN", dir.Read("in/NOISE.BIN")},
                                                       {"Deep.Doc", dir.Read("in/sub/Deep.Doc")}};
  EXPECT_EQ(ours.files, expected);
}

TEST(ZipReader, EncryptedMembersAreMarked) {
  if (!test::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  test::ScratchDir dir;
  MakeInputs(dir);
  std::string cmd =
      "cd " + dir.path() + "/in && zip -q -P secret ../a.zip ONE && zip -q ../a.zip NOISE.BIN";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  test::ReaderOutput ours = test::ReadWithReader(ZipReader(), dir / "a.zip");
  ASSERT_EQ(ours.members.size(), 2u);
  EXPECT_TRUE(ours.members[0].encrypted);
  EXPECT_FALSE(ours.members[1].encrypted);
  EXPECT_EQ(ours.files.count("NOISE.BIN"), 1u);
}

// The names unzip -j places on Linux, from names as DOS, OS/2, Windows and Unix archivers
// wrote them.
TEST(ZipReader, PlacesTheNamesUnzipPlaces) {
  if (!test::HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  constexpr std::uint32_t kUnixFile = 0100644u << 16;
  constexpr std::uint32_t kUnixLink = 0120777u << 16;
  std::vector<Entry> entries = {
      {"DOCS\\READ.ME", "backslashes from DOS"},
      {"SUB\\", ""},
      {"a\\b/c\\d", "a slash keeps backslashes"},
      {"unix\\name", "kept", 3, 20, kUnixFile},
      {"hpfs\\name", "kept", 6},
      {"dir/", "", 3, 20, 040755u << 16},
      {"dir/in.txt", "in a folder"},
      {"ctl\x01\x7f\xff.txt", "controls dropped, 0xFF from code page 850"},
      {"cp850\x81\x82\xe9.txt", "code page 850"},
      {"unix\x81\xe9.txt", "bytes kept", 3, 20, kUnixFile},
      {"ntfs\x81.txt", "bytes kept", 11},
      {"ntfs50\x81.txt", "code page 850", 11, 50},
      {"fat25\x81.txt", "bytes kept", 0, 25, kUnixFile},
      {"fat20\x81.txt", "code page 850", 0, 20, kUnixFile},
      {"y\x98.txt", "0x98 becomes 0xFF, dropped"},
      {std::string("nul\0after", 9), "cut at the NUL"},
      {"link", "target", 3, 20, kUnixLink},
      {"fatlink", "a plain file", 0, 20, kUnixLink},
      {"EMPTY.TXT", ""},
      {"Case.txt", "upper"},
      {"case.txt", "lower"},
      {"x/.", "dot"},
      {"x/..", "dot dot"},
      {"...", "three dots"},
      {"/abs/path.txt", "absolute"},
      {"../../up.txt", "up"},
      {"..\\..\\dosup.txt", "up, DOS"},
      {"needs47", "too new", 0, 20, 0, 0, 47},
      {"needs46", "new enough", 0, 20, 0, 0, 46},
  };
  test::ScratchDir dir;
  dir.Write("names.zip", BuildZip(entries));
  ExpectAgreesWithUnzip(dir / "names.zip");
  test::ReaderOutput ours = test::ReadWithReader(ZipReader(), dir / "names.zip");
  ASSERT_EQ(ours.members.size(), entries.size());
  EXPECT_EQ(ours.members[0].placed, "READ.ME");
  EXPECT_EQ(ours.members[8].placed, "cp850\xfc\xe9\xda.txt");
  EXPECT_EQ(ours.members[21].placed, "_");
}

// unzip was built without the reducing methods and skips such members; we decode them. With
// every follower set empty, a reduced stream is the escaped bytes after 192 zero bytes.
TEST(ZipReader, DecodesReducedMembersOfEveryFactor) {
  std::vector<Entry> entries;
  for (int method = 2; method <= 5; ++method) {
    std::string name = "R" + std::to_string(method) + ".TXT";
    entries.push_back({name, "plain \x90 text"});
    entries.back().method = method;
    entries.back().packed = std::string(192, '\0') + std::string("plain \x90\0 text", 13);
  }
  std::string zip = BuildZip(entries);
  ArchiveBytes fd(zip);
  int decoded = 0;
  ZipReader().list(fd, [&](const ArchiveMember& m) {
    EXPECT_TRUE(m.decodable);
    std::string data;
    EXPECT_EQ(ZipReader().decode(fd, m,
                                 [&](std::string_view b) {
                                   data.append(b);
                                   return true;
                                 }),
              DecodeStatus::kOk)
        << m.name;
    EXPECT_EQ(data, "plain \x90 text");
    return ++decoded, true;
  });
  EXPECT_EQ(decoded, 4);
}

// A stub before an archive whose offsets were never corrected, and one whose were.
TEST(ZipReader, FindsMembersAfterAStub) {
  std::vector<Entry> entries = {{"A.TXT", "first"}, {"B.TXT", "second"}};
  for (bool fixed : {false, true}) {
    std::string bytes = BuildZip(entries, std::string(1000, 'S'), fixed);
    ArchiveBytes fd(bytes);
    std::vector<std::string> got;
    ListStatus s = ZipReader().list(fd, [&](const ArchiveMember& m) {
      std::string data;
      EXPECT_EQ(ZipReader().decode(fd, m,
                                   [&](std::string_view b) {
                                     data.append(b);
                                     return true;
                                   }),
                DecodeStatus::kOk);
      got.push_back(m.placed + "=" + data);
      return true;
    });
    EXPECT_EQ(s, ListStatus::kRead);
    EXPECT_EQ(got, (std::vector<std::string>{"A.TXT=first", "B.TXT=second"})) << fixed;
  }
}

TEST(ZipReader, TellsOtherFilesFromDamagedArchives) {
  struct Case {
    const char* what;
    std::string bytes;
    ListStatus status;
  };
  std::string good = BuildZip({{"A.TXT", "first"}, {"B.TXT", "second"}});
  std::string cd_cut = good;
  cd_cut.replace(good.find("PK\1\2", good.find("PK\1\2") + 1), 4, "XXXX");
  const std::vector<Case> cases = {
      {"text", "just some text that is no archive", ListStatus::kNotThisKind},
      {"empty file", "", ListStatus::kNotThisKind},
      {"empty archive", BuildZip({}), ListStatus::kRead},
      {"no end record", good.substr(0, good.size() - 22), ListStatus::kDamaged},
      {"second central header broken", cd_cut, ListStatus::kDamaged},
  };
  for (const Case& c : cases) {
    ArchiveBytes fd(c.bytes);
    int members = 0;
    EXPECT_EQ(ZipReader().list(fd, [&](const ArchiveMember&) { return ++members, true; }), c.status)
        << c.what;
    if (c.status == ListStatus::kDamaged && c.what == std::string("second central header broken")) {
      EXPECT_EQ(members, 1);
    }
  }
}

// The local header and the directory disagree on a member's size: the data is taken where it
// decodes to its CRC at one of the two, whichever, as unzip takes it; the disagreement only
// counts where the CRC fails, and the size bound holds for the larger.
TEST(ZipReader, SizesThatDisagreeCountOnlyWhereTheCrcFails) {
  const std::string text = "the member's text, intact\r\n";
  struct Case {
    const char* what;
    int method;
    std::optional<std::uint32_t> local, central;
    bool crc_intact;
    bool taken;
  };
  const std::uint32_t right = static_cast<std::uint32_t>(text.size());
  const Case cases[] = {
      {"stored, directory larger", 0, std::nullopt, right + 100, true, true},
      {"stored, directory smaller", 0, std::nullopt, right - 5, true, true},
      {"deflated, directory larger", 8, std::nullopt, right * 3, true, true},
      {"deflated, directory zero", 8, std::nullopt, 0, true, true},
      {"deflated, local header wrong", 8, right + 7, std::nullopt, true, true},
      {"deflated, both wrong", 8, right + 7, right + 9, true, false},
      {"deflated, CRC fails", 8, std::nullopt, right + 1, false, false},
      {"deflated, local 256 MB", 8, 256u << 20, std::nullopt, true, false},
      {"deflated, directory 256 MB", 8, std::nullopt, 256u << 20, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Entry e{"README.TXT", text};
    e.method = c.method;
    if (c.method == 8) e.packed = test::RawDeflate(text);
    e.local_size = c.local;
    e.central_size = c.central;
    std::string zip = BuildZip({e});
    if (!c.crc_intact) {
      std::size_t data = 30 + e.name.size();  // a byte near the end of the deflated text
      zip[data + e.packed.size() - 3] ^= 0x10;
    }
    ArchiveBytes fd(zip);
    std::string data;
    DecodeStatus got = DecodeStatus::kDamaged;
    ZipReader().list(fd, [&](const ArchiveMember& m) {
      got = ZipReader().decode(fd, m, [&](std::string_view b) {
        data.append(b);
        return data.size() <= (1u << 20);
      });
      return true;
    });
    EXPECT_EQ(got == DecodeStatus::kOk, c.taken);
    if (c.taken) {
      EXPECT_EQ(data, text);
    }
    if (c.taken && test::HaveProgram("unzip")) {
      test::ScratchDir dir;
      dir.Write("a.zip", zip);
      ExpectAgreesWithUnzip(dir / "a.zip");
    }
  }
}

// Reads every member of `bytes` and checks what no archive may make the reader do: hand out
// more than the larger of its sizes (those of the small archives here are less than 64 KB).
std::map<std::string, std::string> ReadBounded(std::string_view bytes) {
  constexpr std::size_t kLargest = 1 << 16;
  std::map<std::string, std::string> files;
  ArchiveBytes fd(bytes);
  ZipReader().list(fd, [&](const ArchiveMember& m) {
    if (m.encrypted || !m.decodable || m.placed.empty()) return true;
    std::string data;
    DecodeStatus s = ZipReader().decode(fd, m, [&](std::string_view b) {
      data.append(b);
      EXPECT_LE(data.size(), std::max<std::size_t>(m.size, kLargest));
      return data.size() <= std::max<std::size_t>(m.size, kLargest);
    });
    if (s == DecodeStatus::kOk) files[m.placed] = data;
    return true;
  });
  return files;
}

// A small archive of each method, cut at every length and with every byte in turn corrupted.
TEST(ZipReader, CutAndCorruptArchivesNeverGiveWrongBytes) {
  if (!test::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  test::ScratchDir dir;
  dir.Write("A.TXT", std::string(3000, 'a') + "end of a");
  dir.Write("B.TXT", "short");
  std::string cmd = "cd " + dir.path() + " && zip -q -9 a.zip A.TXT && zip -q -0 a.zip B.TXT";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> archives = {dir.Read("a.zip")};
  // Shrunk and imploded members, where the corpus is there.
  for (const std::string& path : test::CorpusArchives("zip")) {
    if (path.ends_with("/NO_IDLE.ZIP") || path.ends_with("/walnut_BEENEW.ZIP")) {
      archives.push_back(test::ReadFile(path));
    }
  }
  for (const std::string& archive : archives) {
    std::map<std::string, std::string> whole = ReadBounded(archive);
    ASSERT_FALSE(whole.empty());
    for (std::size_t cut = 0; cut < archive.size(); ++cut) ReadBounded(archive.substr(0, cut));
    for (std::size_t at = 0; at < archive.size(); ++at) {
      std::string bad = archive;
      bad[at] = static_cast<char>(bad[at] ^ 0x55);
      for (const auto& [name, data] : ReadBounded(bad)) {
        auto it = whole.find(name);
        if (it != whole.end()) {
          EXPECT_EQ(data, it->second) << "byte " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vz
