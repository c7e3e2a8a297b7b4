// Archives of every kind described end to end by the binary with the real extractors: which
// member wins, what a hostile archive can and cannot do, and the real DOS-era corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dos/wildcard.h"
#include "support/build.h"
#include "support/corpus.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"
#include "tools/extractors.h"

namespace vz {
namespace {

using fixtures::Format;
using fixtures::Member;
using test::EntryHead;
using test::EntryLine;
using test::RunBinary;
using test::ScratchDir;

struct FormatInfo {
  Format format;
  std::string extension;
  bool folders;  // whether a member can be stored in a sub-folder
};

const FormatInfo kFormats[] = {
    {Format::kZip, "ZIP", true},  {Format::kArj, "ARJ", true},  {Format::kLzh, "LZH", true},
    {Format::kArc, "ARC", false}, {Format::kPak, "PAK", false}, {Format::kHyp, "HYP", true},
    {Format::kZoo, "ZOO", true},
};

// One archive listed as the only blank entry; returns the new listing.
std::string Describe(const ScratchDir& dir, const std::string& name, const std::string& archive,
                     test::RunResult* result = nullptr) {
  dir.MakeDir("DL");
  dir.Write("DL/" + name, archive);
  dir.Write("DIR20", EntryLine(name) + "\r\n");
  test::RunResult r = RunBinary(dir.path(), {"dir20", "dl", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (result != nullptr) *result = r;
  return dir.Read("DIR20");
}

TEST(Archives, TheFirstMatchingPatternWinsInEveryKind) {
  struct Case {
    std::string what;
    std::vector<Member> members;
    std::string text;  // the description; empty: nothing matches
    bool needs_folders = false;
  } cases[] = {
      {"ZEDA beats README", {{"README.TXT", "read me"}, {"ZEDA.SDI", "ZEDA text"}}, "ZEDA text"},
      {"initial beats any", {{"BAR.TXT", "bar text"}, {"FOO.DOC", "foo doc"}}, "foo doc"},
      {"lower case found", {{"readme.txt", "lower readme"}, {"X.BIN", "bin"}}, "lower readme"},
      {"sub-folder found", {{"DOCS/README", "in a folder"}}, "in a folder", true},
      {"nothing matches", {{"PROG.EXE", "MZ"}, {"DATA.BIN", "data"}}, ""},
      {"two joined", {{"B.DOC", "second."}, {"A.DOC", "first. "}}, "first. second."},
      // Found by the test after the first pattern, as the DOS run would have found it.
      {"its own $VUKDESC", {{"$vukdesc", "held text"}, {"PROG.EXE", "MZ"}}, "held text"},
  };
  for (const FormatInfo& f : kFormats) {
    for (const Case& c : cases) {
      if (c.needs_folders && !f.folders) continue;
      ScratchDir dir;
      test::RunResult r;
      std::string name = "FOO." + f.extension;
      std::string listing = Describe(dir, name, fixtures::Build(f.format, c.members), &r);
      std::string expected = c.text.empty() ? EntryLine(name) + "   " : EntryHead(name) + c.text;
      EXPECT_EQ(listing, expected + "\r\n") << f.extension << ": " << c.what << "\n" << r.out;
      std::string ending = c.text.empty() ? "Searching... Unsuccessful\r\n" : "Successful!\r\n";
      EXPECT_NE(r.out.find(ending), std::string::npos) << f.extension << ": " << c.what;
    }
  }
}

// Each entry starts from an empty work directory: what an earlier entry's archive or file
// left there never describes a later one, whichever way each was read or not found.
TEST(Archives, NothingAnEarlierEntryLeftDescribesALaterOne) {
  for (const FormatInfo& f : kFormats) {
    for (bool tools : {false, true}) {
      ScratchDir dir;
      dir.MakeDir("DL");
      auto entry = [&](const std::string& name, const std::vector<Member>& members) {
        dir.Write("DL/" + name, fixtures::Build(f.format, members));
        return EntryLine(name) + "\r\n";
      };
      std::string a = "A." + f.extension, b = "B." + f.extension, c = "C." + f.extension;
      // B is not in DiskDir: its extraction finds no archive and the search reads the work
      // directory afresh.
      std::string listing = entry(a, {{"README", "first text"}, {"$vukdesc", "held"}}) +
                            EntryLine(b) + "\r\n" + EntryLine("C.UNP") + "\r\n" +
                            entry(c, {{"DATA.BIN", "data"}});
      dir.Write("DL/C.UNP", "unp text");
      dir.Write("DIR20", listing);
      std::vector<std::string> args = {"dir20", "dl", "1"};
      if (tools) args.insert(args.begin(), "--tools");
      test::RunResult r = RunBinary(dir.path(), args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(dir.Read("DIR20"), EntryHead(a) + "held\r\n" + EntryLine(b) + "   \r\n" +
                                       EntryHead("C.UNP") + "unp text\r\n" + EntryLine(c) +
                                       "   \r\n")
          << f.extension << (tools ? " --tools" : "") << "\n"
          << r.out;
    }
  }
}

TEST(Archives, OneListingWithEveryKindAndRelativeOrAbsoluteDiskDir) {
  for (bool absolute : {false, true}) {
    ScratchDir dir;
    dir.MakeDir("FILES");
    std::string listing = "My file area\r\n", expected = listing;
    for (const FormatInfo& f : kFormats) {
      std::string name = "ITEM." + f.extension;
      dir.Write("FILES/" + name, fixtures::Build(f.format, {{"ITEM.DOC", f.extension + " doc"}}));
      listing += EntryLine(name) + "\r\n";
      expected += EntryHead(name) + f.extension + " doc\r\n";
    }
    dir.Write("FILES/ITEM.UNP", "UNP text");
    listing += EntryLine("ITEM.UNP") + "\r\n";
    expected += EntryHead("ITEM.UNP") + "UNP text\r\n";
    dir.Write("DIR20", listing);
    test::RunResult r = RunBinary(dir.path(), {"dir20", absolute ? dir / "files" : "files", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read("DIR20"), expected) << r.out << r.err;
    EXPECT_EQ(dir.Read("DIR20.BAK"), listing);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "FILES"}));
  }
}

// Keys typed ahead: the first is taken by the main loop, the second after the extraction,
// then one before each of the ten patterns, and the last when the end marker is read.
TEST(Archives, EscapeAfterTheExtractionOrAtTheEndOfThePatterns) {
  struct Case {
    std::string keys, screen;
    bool completes;
  } cases[] = {
      {"x\x1b", "NOTHING.ZIP   Extracting... \a\r\nAborted by <ESC>", false},
      {std::string(12, 'x') + "\x1b", "NOTHING.ZIP   Extracting... Searching... \a\r\nAborted",
       false},
      {std::string(13, 'x') + "\x1b", "Searching... Unsuccessful\r\n\r\nDone!", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("DL/NOTHING.ZIP", fixtures::Build(Format::kZip, {{"PROG.EXE", "MZ"}}));
    std::string listing = EntryLine("NOTHING.ZIP") + "\r\n";
    dir.Write("DIR20", listing);
    test::RunResult r = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = c.keys});
    EXPECT_NE(r.out.find(c.screen), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read("DIR20"), c.completes ? EntryLine("NOTHING.ZIP") + "   \r\n" : listing);
  }
}

// Nothing outside the work directory may be written, and no text from outside may become a
// description, whatever the archive holds.
TEST(Archives, HostileMembersReachNothingOutside) {
  struct Case {
    std::string what;
    Format format;
    std::string extension;
    std::vector<Member> members;
  };
  ScratchDir outside;
  outside.Write("secret.txt", "TOPSECRET key material");
  std::string secret = outside / "secret.txt";
  Case cases[] = {
      {"zip-slip", Format::kZip, "ZIP", {{"../../EVIL.TXT", "evil"}, {"/tmp/VZABS.TXT", "a"}}},
      {"zip link",
       Format::kZip,
       "ZIP",
       {{"README.TXT", "", fixtures::MemberType::kSymlink, secret}}},
      {"zip encrypted", Format::kZip, "ZIP", {{"README.TXT", "garbage", {}, {}, true}}},
      {"lzh link",
       Format::kLzh,
       "LZH",
       {{"README.TXT", "", fixtures::MemberType::kSymlink, secret}}},
      {"arj traversal", Format::kArj, "ARJ", {{"../../EVIL.TXT", "evil", {}, {}, false, 0}}},
      {"zoo traversal", Format::kZoo, "ZOO", {{"../../EVIL.TXT", "evil"}}},
  };
  for (const Case& c : cases) {
    std::string name = "BAD." + c.extension;
    ScratchDir area;
    test::RunResult r;
    std::string listing = Describe(area, name, fixtures::Build(c.format, c.members), &r);
    EXPECT_EQ(listing.find("TOPSECRET"), std::string::npos) << c.what;
    EXPECT_EQ(area.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL"})) << c.what;
    EXPECT_EQ(area.List("DL"), std::vector<std::string>{name}) << c.what;
    EXPECT_FALSE(test::FileExists("/tmp/VZABS.TXT")) << c.what;
    EXPECT_FALSE(test::FileExists(area.path() + "/../EVIL.TXT")) << c.what;
    EXPECT_FALSE(test::FileExists(area.path() + "/../../EVIL.TXT")) << c.what;
  }
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct CorpusKind {
  ArchiveKind kind;
  std::string tool, fallback;
};
const std::map<std::string, CorpusKind> kCorpusKinds = {
    {"ZIP", {*ArchiveKindFor("ZIP"), "unzip", ""}},
    {"ARJ", {*ArchiveKindFor("ARJ"), "arj", ""}},
    {"LZH", {*ArchiveKindFor("LZH"), "lhasa", "unar"}},
    {"ARC", {*ArchiveKindFor("ARC"), "nomarch", ""}},
    {"PAK", {*ArchiveKindFor("PAK"), "nomarch", "unar"}},
    {"ZOO", {*ArchiveKindFor("ZOO"), "unar", ""}},
    {"HYP", {*ArchiveKindFor("HYP"), "-", ""}},
};

// The text a pattern should bring, as the archive unpacks with every member brought: every
// member that matches, joined in name order.
std::string MatchedText(const std::string& archive, const ArchiveKind& kind,
                        const std::string& pattern) {
  ScratchDir work;
  Extractors extractors([](std::string_view) {});
  Extractors::Extracted got = extractors.Extract(kind, archive, work.path(), nullptr);
  extractors.EndAhead();
  std::map<std::string, std::string> files;
  if (got.catalog) {
    for (const ArchiveMember& m : got.catalog->members()) {
      std::string bytes;
      auto append = [&](std::string_view b) { return bytes.append(b), true; };
      if (got.catalog->Decode(m, append) == DecodeStatus::kOk) files[m.placed] = bytes;
    }
  }
  for (const std::string& name : got.placed) files[name] = work.Read(name);
  std::string text;
  Wildcard wildcard(pattern);
  for (const auto& [name, bytes] : files) {
    if (wildcard.Matches(name)) text += bytes;
  }
  EXPECT_FALSE(text.empty()) << archive << " has nothing for " << pattern;
  return text;
}

// Every real archive listed under its original name in one listing: described from the
// member the pattern order picks where its extractor reads it right, "Unsuccessful" where
// nothing matches or nothing can be read, left alone where its extension is no archive kind.
TEST(Archives, TheRealCorpusIsDescribedFromTheRightMember) {
  std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not at " << VZ_CORPUS_DIR;
  auto manifest = test::ReadTsv(corpus + "/MANIFEST.tsv");
  auto matrix = test::ReadTsv(corpus + "/MATRIX.tsv");
  ScratchDir dir;
  dir.MakeDir("DL");
  std::string listing, expected;
  std::set<std::string> either_way;  // archives that no tool reads whole
  CharHistory history;
  std::set<std::string> used;
  for (auto& [file, row] : manifest) {
    std::string name = Upper(row["original_name"]);
    if (!used.insert(name).second) continue;
    std::string path = corpus + "/" + row["format"] + "/" + file;
    if (!test::FileExists(path)) continue;
    dir.Write("DL/" + name, test::ReadFile(path));
    listing += EntryLine(name) + "\r\n";
    size_t dot = name.find('.');
    auto kind = kCorpusKinds.find(dot == std::string::npos ? "" : name.substr(dot + 1));
    std::map<std::string, std::string>& m = matrix[file];
    bool readable = kind != kCorpusKinds.end() && row["format"] != "negative" &&
                    (m[kind->second.tool] == "OK" || m[kind->second.fallback] == "OK");
    std::string match = row["first_pattern_match"];
    if (readable && !match.empty()) {
      std::string text = MatchedText(path, kind->second.kind, match.substr(0, match.find(' ')));
      expected += EntryHead(name) + test::BuiltLines(text, history, 1)[0] + "\r\n";
    } else {
      expected += EntryLine(name) + "   \r\n";
      if (kind != kCorpusKinds.end() && row["format"] != "negative" && !readable) {
        either_way.insert(EntryLine(name) + "   \r");
      }
    }
  }
  dir.Write("DIR20", listing);
  test::RunResult r = RunBinary(dir.path(), {"dir20", "dl", "1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::istringstream got(dir.Read("DIR20")), want(expected);
  std::string got_line, want_line;
  while (std::getline(want, want_line)) {
    std::getline(got, got_line);
    // Archives that no tool reads whole may go either way; every other line must match.
    if (either_way.count(want_line) != 0 && got_line.substr(0, 33) == want_line.substr(0, 33)) {
      continue;
    }
    EXPECT_EQ(got_line, want_line);
  }
}

}  // namespace
}  // namespace vz
