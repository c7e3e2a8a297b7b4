// The demo's run, checked: the sample file area under examples/ is what a newcomer runs first,
// so every blank entry of a kind whose extractor is here must come out described, and the
// entries that cannot be described must come out as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "os/process.h"
#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

struct Expected {
  std::vector<std::string> extractors;  // any one of them serves the kind; none: our own
  std::string first_words;              // how the entry's first description line begins
};

// The blank entries the sample area describes, and the start of each one's text.
const std::map<std::string, Expected>& Described() {
  static const auto* table = new std::map<std::string, Expected>{
      {"STARMAP.ZIP", {{"unzip"}, "StarMap 2.1"}},         // ZEDA.SDI beats README.TXT
      {"TIDES.ARJ", {{"arj"}, "TIDES"}},                   // TIDES.DOC beats ORDER.TXT
      {"ORBIT.LZH", {{"lhasa", "unar"}, "ORBIT tracks"}},  // stored in a folder
      {"FIDDLE.ARC", {{"nomarch"}, "FIDDLE plays"}},       // README.1ST, the last pattern
      {"CHESSPB.PAK", {{"nomarch", "unar"}, "Chess problem"}},
      {"LOTTO.HYP", {{}, "LOTTO keeps"}},
      {"KITCHEN.ZOO", {{"unar"}, "Kitchen file"}},
      {"MOONPHAS.UNP", {{}, "MOONPHAS"}},
  };
  return *table;
}

// The blank entries that stay as they were, and how their progress line ends ("" for none).
const std::map<std::string, std::string> kLeftAlone = {
    {"PALETTE.ZIP", "Searching... Unsuccessful"},  // nothing in it matches a pattern
    {"LOSTDOC.UNP", "Examining... Unsuccessful"},  // its file is missing
    {"FONTS.zip", ""},                             // lower-case extension: skipped
};

bool OnPath(const std::string& program) {
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// arj and unar are run only fenced in; without a fence here they are not run at all.
bool Runs(const std::string& program) {
  bool needs_fence = program == "arj" || program == "unar";
  return OnPath(program) && (!needs_fence || ProbeConfinement() != Confinement::kNone);
}

bool Served(const Expected& e) {
  if (e.extractors.empty()) return true;
  for (const std::string& program : e.extractors) {
    if (Runs(program)) return true;
  }
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the listing does not end in CR LF";
  return lines;
}

std::string FileName(const std::string& line) {
  std::string name = line.substr(0, std::min<size_t>(12, line.size()));
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

std::string Padded(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  if (line.size() >= 31 && line.size() <= 33) line.resize(34, ' ');
  return line;
}

class SampleArea : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path examples = fs::path(VZ_SOURCE_DIR) / "examples";
    fs::copy(examples / "DIR20", dir_ / "DIR20");
    fs::copy(examples / "DL20", dir_ / "DL20", fs::copy_options::recursive);
    old_ = dir_.Read("DIR20");
    run_ = test::RunBinary(dir_.path(), {"DIR20", "DL20"});
  }

  // True when the console shows `name`'s progress line, ending in `tail`.
  bool Progress(const std::string& name, const std::string& tail) const {
    std::string head = name + std::string(14 - name.size(), ' ');
    for (const std::string& line : Lines(run_.out)) {
      if (line.starts_with(head)) return line.ends_with(tail);
    }
    return false;
  }

  test::ScratchDir dir_;
  std::string old_;
  test::RunResult run_;
};

TEST_F(SampleArea, CompletesKeepingTheOldListingAsBackup) {
  EXPECT_EQ(run_.status, 0) << run_.out << run_.err;
  EXPECT_EQ(dir_.Read("DIR20.BAK"), old_);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL20"}));
}

// Walks the old listing and the new one side by side: a described entry is its first 33
// columns and the text, then four continuation lines; every other line is as it was.
TEST_F(SampleArea, DescribesEveryServedKindAndLeavesTheRest) {
  std::vector<std::string> before = Lines(old_), after = Lines(dir_.Read("DIR20"));
  size_t at = 0;
  for (const std::string& line : before) {
    ASSERT_LT(at, after.size()) << "the new listing ends early, before: " << line;
    std::string name = FileName(line);
    auto described = Described().find(name);
    if (described == Described().end() || !Served(described->second)) {
      EXPECT_EQ(after[at++], Padded(line));
      continue;
    }
    // A described entry that came out otherwise would misalign the rest of the walk.
    const std::string& first_words = described->second.first_words;
    ASSERT_EQ(after[at].substr(0, 33 + first_words.size()),
              Padded(line).substr(0, 33) + first_words)
        << name << " is not described; the console showed:\n"
        << run_.out;
    for (int n = 1; n <= 4; ++n) {
      ASSERT_LT(at + n, after.size());
      EXPECT_EQ(after[at + n].substr(0, 33), std::string(31, ' ') + "| ") << name;
    }
    EXPECT_TRUE(Progress(name, "Successful!")) << name << "\n" << run_.out;
    at += 5;
  }
  EXPECT_EQ(at, after.size());
  for (const auto& [name, tail] : kLeftAlone) {
    if (!tail.empty()) {
      EXPECT_TRUE(Progress(name, tail)) << name << "\n" << run_.out;
    }
  }
  EXPECT_EQ(run_.out.find("FONTS.zip"), std::string::npos) << run_.out;
}

}  // namespace
}  // namespace vz
