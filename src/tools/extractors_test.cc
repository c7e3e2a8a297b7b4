// The adapters with the real Debian extractors: on the real archives of the corpus, on
// hostile archives made with `zip`, and with tools missing from PATH.
#include "tools/extractors.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "support/corpus.h"
#include "support/fixtures.h"
#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

using test::ReadTsv;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

class ExtractorsTest : public ::testing::Test {
 protected:
  ExtractorsTest() { extractors_.UseTools(); }  // the tools, where a kind has one

  // Extracts into a fresh work directory; returns the names placed there, with those of the
  // members our reader lists that decode, lower-cased.
  std::vector<std::string> Extract(const ArchiveKind& kind, const fs::path& archive, bool* placed) {
    fs::remove_all(work_);
    fs::create_directory(work_);
    Extractors::Extracted got =
        extractors_.Extract(kind, archive.string(), work_.string(), nullptr);
    *placed = got.any;
    extractors_.EndAhead();  // the staging folder it keeps for the next extraction
    std::vector<std::string> names;
    if (got.catalog) {
      for (const ArchiveMember& m : got.catalog->members()) {
        if (got.catalog->Decode(m, [](std::string_view) { return true; }) == DecodeStatus::kOk) {
          names.push_back(Lower(m.placed));
        }
      }
    }
    for (const auto& e : fs::directory_iterator(work_)) {
      EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << archive << ": " << e.path();
      names.push_back(Lower(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `command` with /bin/sh in the scratch root (test set-up only).
  void Sh(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + root_.path() + " && " + command).c_str()), 0) << command;
  }

  test::ScratchDir root_;
  const fs::path work_ = root_ / "work";
  std::vector<std::string> notices_;
  Extractors extractors_{[this](std::string_view n) { notices_.emplace_back(n); }};
};

struct KindInfo {
  ArchiveKind kind;
  const char* tool;
  const char* fallback;
};

const std::map<std::string, KindInfo> kKinds = {
    {"zip", {*ArchiveKindFor("ZIP"), "unzip", nullptr}},
    {"arj", {*ArchiveKindFor("ARJ"), "arj", nullptr}},
    {"lzh", {*ArchiveKindFor("LZH"), "lhasa", "unar"}},
    {"arc", {*ArchiveKindFor("ARC"), "nomarch", nullptr}},
    {"pak", {*ArchiveKindFor("PAK"), "nomarch", "unar"}},
    {"zoo", {*ArchiveKindFor("ZOO"), "unar", nullptr}},
};

// Where the chosen extractor (or its fallback) read an archive right, its first matching
// member (or, without a match, its first member) must arrive as a plain file; where the
// chosen tools fail outright, nothing may arrive.
TEST_F(ExtractorsTest, RealArchivesOfEveryKind) {
  fs::path corpus(VZ_CORPUS_DIR);
  if (!fs::exists(corpus / "MATRIX.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  auto matrix = ReadTsv((corpus / "MATRIX.tsv").string());
  auto manifest = ReadTsv((corpus / "MANIFEST.tsv").string());
  int checked = 0;
  for (auto& [file, row] : matrix) {
    auto kind = kKinds.find(row["format"]);
    if (kind == kKinds.end()) continue;
    const KindInfo& k = kind->second;
    bool ok = row[k.tool] == "OK" || (k.fallback != nullptr && row[k.fallback] == "OK");
    bool fails = row[k.tool] == "FAIL" && (k.fallback == nullptr || row[k.fallback] == "FAIL");
    bool placed = false;
    std::vector<std::string> names = Extract(k.kind, corpus / row["format"] / file, &placed);
    if (ok) {
      EXPECT_TRUE(placed) << file;
      std::string match = manifest[file]["first_pattern_match"];
      // Without a match any listed member will do (an empty one is rightly left out); a file
      // MANIFEST.tsv does not list must place something.
      std::vector<std::string> wanted = test::SplitFields(manifest[file]["members"], ' ');
      if (!match.empty()) wanted = {match.substr(match.find("-> ") + 3)};
      bool found = wanted.empty() && !names.empty();
      for (const std::string& w : wanted) {
        found = found || std::find(names.begin(), names.end(), Lower(w)) != names.end();
      }
      EXPECT_TRUE(found) << file << " lacks " << (wanted.empty() ? "files" : wanted[0]);
      ++checked;
    } else if (fails) {
      EXPECT_FALSE(placed) << file;
      EXPECT_TRUE(names.empty()) << file;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(ExtractorsTest, NegativeFilesAndMislabelledArchivesPlaceNothing) {
  fs::path corpus(VZ_CORPUS_DIR);
  if (!fs::exists(corpus / "negative")) GTEST_SKIP() << "no corpus at " << corpus;
  struct Case {
    ArchiveKind kind;
    fs::path archive;
  } cases[] = {
      {*ArchiveKindFor("HYP"), corpus / "negative/softpan_(y)soft.hyp"},
      {*ArchiveKindFor("PAK"), corpus / "negative/softpan_invade.pak"},
      {*ArchiveKindFor("ARC"), corpus / "negative/walnut_POOL.ARC"},
      // unar would read these; an archive of another kind than its name yields nothing.
      {*ArchiveKindFor("ZOO"), corpus / "zip/BBS-TNC.ZIP"},
      {*ArchiveKindFor("LZH"), corpus / "zip/BBS-TNC.ZIP"},
      {*ArchiveKindFor("PAK"), corpus / "zoo/unarcrs_store.zoo"},
  };
  for (const Case& c : cases) {
    bool placed = true;
    EXPECT_TRUE(Extract(c.kind, c.archive, &placed).empty()) << c.archive;
    EXPECT_FALSE(placed) << c.archive;
  }
}

// Compressed members are read as stored ones are. An archive with a compressed member of a
// version our decoder does not know is named once, however often it is read, and its other
// members are read.
TEST_F(ExtractorsTest, HypCompressedMembersAndANoticeNamingEachArchiveWithUnknownOnes) {
  fs::path corpus(VZ_CORPUS_DIR);
  if (!fs::exists(corpus / "hyp")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string stored = fs::absolute(corpus / "hyp/unarcrs_stored.hyp").string();
  const std::string license = fs::absolute(corpus / "hyp/unarcrs_license.hyp").string();
  bool placed = false;
  EXPECT_EQ(Extract(*ArchiveKindFor("HYP"), stored, &placed),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(placed);
  EXPECT_EQ(Extract(*ArchiveKindFor("HYP"), license, &placed),
            (std::vector<std::string>{"license"}));
  EXPECT_TRUE(placed);
  EXPECT_TRUE(notices_.empty());
  // B, the compressed member, as written by a version 3.0.
  std::string bytes = test::ReadFile(stored);
  bytes[bytes.find("\x1AHP") + 3] = 0x30;
  root_.Write("LATER.HYP", bytes);
  const std::string later = fs::absolute(root_ / "LATER.HYP").string();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Extract(*ArchiveKindFor("HYP"), later, &placed),
              (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(placed);
  }
  EXPECT_EQ(notices_, (std::vector<std::string>{
                          "HYP: " + later + " holds compressed members, which are not supported",
                      }));
}

TEST_F(ExtractorsTest, AHypArchiveThatCannotBeReadIsNamedWithTheReason) {
  const std::string gone = fs::absolute(root_ / "GONE.HYP").string();
  bool placed = true;
  EXPECT_TRUE(Extract(*ArchiveKindFor("HYP"), gone, &placed).empty());
  EXPECT_FALSE(placed);
  EXPECT_EQ(notices_,
            std::vector<std::string>{"HYP: cannot read " + gone + ": No such file or directory"});
}

// Member names that climb out, a link to a secret outside, an encrypted member and a member
// of zeros far beyond the size bound: nothing outside, no link, no prompt, no full disk.
TEST_F(ExtractorsTest, HostileZipMembers) {
  root_.MakeDir("src");
  Sh("echo secret >secret && cd src && echo good >good.txt && echo evil >xxxxxxevil"
     " && echo abs >xxxxxxxabs && ln -s ../secret link && ln -s /etc/passwd abslink"
     " && zip -q --symlinks ../hostile.zip good.txt xxxxxxevil xxxxxxxabs link abslink"
     " && zip -q -P pass ../encrypted.zip good.txt"
     " && head -c 300000000 /dev/zero | zip -q ../bomb.zip -");
  std::string bytes = root_.Read("hostile.zip");
  for (auto [from, to] : {std::pair{"xxxxxxevil", "../../evil"}, {"xxxxxxxabs", "/tmp/abs.t"}}) {
    for (size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, 10, to);
  }
  root_.Write("hostile.zip", bytes);
  struct Case {
    std::string archive;
    std::vector<std::string> placed;
  } cases[] = {
      {"hostile.zip", {"abs.t", "evil", "good.txt"}},
      {"encrypted.zip", {}},
      {"bomb.zip", {}},
  };
  for (const Case& c : cases) {
    bool placed = false;
    std::vector<std::string> names = Extract(*ArchiveKindFor("ZIP"), root_ / c.archive, &placed);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.placed) << c.archive;
    EXPECT_EQ(placed, !c.placed.empty()) << c.archive;
  }
  EXPECT_FALSE(fs::exists(fs::path(root_.path()).parent_path() / "evil"));
  EXPECT_FALSE(fs::exists("/tmp/abs.t"));
  EXPECT_EQ(root_.List(), (std::vector<std::string>{"bomb.zip", "encrypted.zip", "hostile.zip",
                                                    "secret", "src", "work"}));
}

// Sets an environment variable while it lives, then puts back what was there (or nothing).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    if (old != nullptr) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST_F(ExtractorsTest, MissingExtractorsAreNamedOncePerKind) {
  const std::vector<fixtures::Member> members = {{"README.TXT", "text\r\n"}};
  root_.Write("A.ZIP", fixtures::Build(fixtures::Format::kZip, members));
  root_.Write("A.LZH", fixtures::Build(fixtures::Format::kLzh, members));
  root_.MakeDir("empty");
  {
    ScopedEnv no_tools("PATH", root_ / "empty");
    bool placed = true;
    for (int i = 0; i < 2; ++i) {
      Extract(*ArchiveKindFor("ZIP"), root_ / "A.ZIP", &placed);
      EXPECT_FALSE(placed);
      Extract(*ArchiveKindFor("LZH"), root_ / "A.LZH", &placed);
      EXPECT_FALSE(placed);
    }
  }
  EXPECT_EQ(notices_, (std::vector<std::string>{
                          "ZIP: unzip is not installed (install the Debian package unzip)",
                          "LZH: lhasa is not installed (install the Debian package lhasa)",
                          "LZH: unar is not installed (install the Debian package unar)",
                      }));
}

}  // namespace
}  // namespace vz
