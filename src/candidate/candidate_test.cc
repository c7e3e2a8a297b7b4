// The exact command lines and keyboard checks of candidate acquisition, recorded around the
// real interpreter on a scratch work directory.
#include "candidate/candidate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <optional>

#include "listing/reader.h"
#include "os/keyboard.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"
#include "tools/extractors.h"

namespace vz {
namespace {

class RecordingGateway : public CommandGateway {
 public:
  explicit RecordingGateway(CommandGateway& real) : real_(real) {}
  bool RunCommand(std::string_view line) override {
    lines.emplace_back(line);
    return real_.RunCommand(line);
  }
  void SetWorkDirectory(const HeldWorkDirectory& held) override { real_.SetWorkDirectory(held); }
  std::optional<std::string> OpenFile(std::string_view name, InputFile* file,
                                      bool create) override {
    return real_.OpenFile(name, file, create);
  }
  bool StartAhead(int workers) override { return real_.StartAhead(workers); }
  bool QueueAhead(std::string_view line) override { return real_.QueueAhead(line); }
  std::optional<FatalError> EndAhead() override { return real_.EndAhead(); }
  std::vector<std::string> lines;

 private:
  CommandGateway& real_;
};

class CandidateTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("DL");
    dir_.MakeDir("$VUKWDIR");
    in_work_.emplace(dir_ / "$VUKWDIR");
    start_ = Dir::Open(dir_.path());
    work_ = Dir::Open(".");
    gateway_.SetWorkDirectory({start_, work_, "$VUKWDIR", "$VUKWDIR"});
  }
  // The listed archive FOO.ZIP, holding these members.
  void Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<fixtures::Member> members;
    for (const auto& [name, text] : files) members.push_back({name, text});
    dir_.Write("DL/FOO.ZIP", fixtures::Build(fixtures::Format::kZip, members));
  }
  void TearDown() override { close(screen_fd_); }
  CandidateOutcome Acquire(std::string_view name, bool diz = false) {
    ListingEntry entry;
    MakeEntry(test::EntryLine(name), &entry);
    AcquireContext run = run_;
    run.diz = diz;
    return AcquireCandidate(entry, run);
  }
  std::string Screen() {
    console_.Flush();
    return io_.Read("screen");
  }

  test::ScratchDir dir_, io_;
  std::optional<test::InDirectory> in_work_;  // made once $VUKWDIR exists
  int screen_fd_ = open((io_ / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Console console_{screen_fd_};
  Extractors extractors_{[](std::string_view) {}};
  Interpreter real_{console_, &extractors_, [] { return false; }};
  Dir start_, work_;  // held as a run holds them
  RecordingGateway gateway_{real_};
  std::deque<int> keys_;
  int checks_ = 0;
  std::function<int()> check_key_ = [this] {
    ++checks_;
    if (keys_.empty()) return 0;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  };
  InputFile desc_;
  std::string disk_dir_ = "DL\\";
  const std::string desc_file_name_ = "$VUKDESC";
  std::vector<std::string> ready_lines_;
  std::function<bool()> no_stop_ = [] { return false; };
  std::string source_;
  bool from_author_ = false;
  AcquireContext run_{.console = console_,
                      .check_key = check_key_,
                      .gateway = gateway_,
                      .desc = desc_,
                      .disk_dir = disk_dir_,
                      .desc_file_name = desc_file_name_,
                      .diz = false,
                      .tidy = false,
                      .deep = false,
                      .desc_lines = 2,
                      .ready_lines = ready_lines_,
                      .from_author = from_author_,
                      .stop_requested = no_stop_,
                      .source = source_};
};

TEST_F(CandidateTest, CopyPathCommandLines) {
  dir_.Write("DL/FOO.UNP", "text");
  EXPECT_EQ(Acquire("FOO.UNP"), CandidateOutcome::kReady);
  EXPECT_EQ(gateway_.lines,
            (std::vector<std::string>{"DELF $VUKDESC", "COPY ..\\DL\\FOO.UNP $VUKDESC >NUL"}));
  EXPECT_EQ(checks_, 0);
  EXPECT_EQ(Screen(), "FOO.UNP       Examining... ");
  EXPECT_EQ(desc_.Available(), "text");  // left open on the copied text
}

TEST_F(CandidateTest, AnAbsoluteDiskDirGoesIntoTheLinesUnchanged) {
  disk_dir_ = "\\BBS\\DL20\\";
  Acquire("FOO.UNP");
  EXPECT_EQ(gateway_.lines[1], "COPY \\BBS\\DL20\\FOO.UNP $VUKDESC >NUL");
}

TEST_F(CandidateTest, ExtractionWithNoMatchTriesEveryPattern) {
  EXPECT_EQ(Acquire("FOO.ZIP"), CandidateOutcome::kNotFound);
  std::vector<std::string> expected = {"DELF *.*", "PKUNZIP ..\\DL\\FOO.ZIP >NUL"};
  for (std::string p : {"ZEDA*.*", "F*.MAN", "F*.DOC", "F*.TXT", "F*.NFO", "*.MAN", "*.DOC",
                        "*.TXT", "*.NFO", "READ*.*"}) {
    expected.push_back("IF EXIST " + p + " COPY " + p + " $VUKDESC >NUL");
  }
  EXPECT_EQ(gateway_.lines, expected);
  EXPECT_EQ(checks_, 12);
  EXPECT_EQ(Screen(), "FOO.ZIP       Extracting... Searching... Unsuccessful\r\n");
}

TEST_F(CandidateTest, EachArchiveKindHasItsCommandWords) {
  struct Case {
    std::string name, line;
  } cases[] = {
      {"A.ZIP", "PKUNZIP ..\\DL\\A.ZIP >NUL"}, {"A.ARJ", "ARJ E ..\\DL\\A.ARJ >NUL"},
      {"A.LZH", "LZH E ..\\DL\\A.LZH >NUL"},   {"A.ARC", "PKUNPAK -R ..\\DL\\A.ARC >NUL"},
      {"A.PAK", "PAK E ..\\DL\\A.PAK >NUL"},   {"A.HYP", "HYPER -X ..\\DL\\A.HYP >NUL"},
      {"A.ZOO", "ZOO E ..\\DL\\A.ZOO >NUL"},
  };
  for (const Case& c : cases) {
    gateway_.lines.clear();
    Acquire(c.name);
    ASSERT_GE(gateway_.lines.size(), 2u);
    EXPECT_EQ(gateway_.lines[1], c.line);
  }
}

TEST_F(CandidateTest, SkippedEntriesRunNothingAndPrintNothing) {
  for (std::string name : {"FOO.zip", "FOO.Zip", "README", "NAME.", "FOO.TAR.ZIP", "", "A\\B.ZIP",
                           "A/B.ZIP", "C:X.ZIP", "*.ZIP", "?.UNP", "FOO.EXE"}) {
    EXPECT_EQ(Acquire(name), CandidateOutcome::kSkipped) << name;
  }
  EXPECT_TRUE(gateway_.lines.empty());
  EXPECT_EQ(Screen(), "");
  EXPECT_EQ(checks_, 0);
}

TEST_F(CandidateTest, EscapeRightAfterTheExtractionRunsNoPattern) {
  keys_ = {kEscape};
  EXPECT_EQ(Acquire("FOO.ZIP"), CandidateOutcome::kAborted);
  EXPECT_EQ(gateway_.lines.size(), 2u);
  EXPECT_EQ(Screen(), "FOO.ZIP       Extracting... ");
}

TEST_F(CandidateTest, EscapeWhenStopIsReadAbortsInsteadOfUnsuccessful) {
  keys_ = {0, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, kEscape};
  EXPECT_EQ(Acquire("FOO.ZIP"), CandidateOutcome::kAborted);
  EXPECT_EQ(gateway_.lines.size(), 12u);
  EXPECT_EQ(Screen(), "FOO.ZIP       Extracting... Searching... ");
}

// With --diz, FILE_ID.DIZ and DESC.SDI are each tried after a key check of their own,
// before the first pattern; a file that gives lines ends the search with no command line.
TEST_F(CandidateTest, AuthorFilesComeFirstEachAfterAKeyCheck) {
  const std::vector<std::string> extraction = {"DELF *.*", "PKUNZIP ..\\DL\\FOO.ZIP >NUL"};
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;
    std::deque<int> keys;
    CandidateOutcome outcome;
    int checks;
    std::vector<std::string> lines;
    size_t commands;
  } cases[] = {
      {"FILE_ID.DIZ", {{"FILE_ID.DIZ", "Diz\r\n"}}, {}, CandidateOutcome::kReady, 2, {"Diz"}, 2},
      {"any case", {{"file_id.Diz", "diz"}}, {}, CandidateOutcome::kReady, 2, {"diz"}, 2},
      {"DIZ before SDI",
       {{"DESC.SDI", "sdi"}, {"FILE_ID.DIZ", "diz"}},
       {},
       CandidateOutcome::kReady,
       2,
       {"diz"},
       2},
      {"DESC.SDI alone", {{"DESC.SDI", "sdi"}}, {}, CandidateOutcome::kReady, 3, {"sdi"}, 2},
      {"an empty DIZ falls through",
       {{"FILE_ID.DIZ", " \r\n"}, {"README.TXT", "r"}},
       {},
       CandidateOutcome::kReady,
       11,
       {},
       10},
      {"neither", {}, {}, CandidateOutcome::kNotFound, 14, {}, 12},
      {"Escape at the DIZ check",
       {{"FILE_ID.DIZ", "diz"}},
       {0, kEscape},
       CandidateOutcome::kAborted,
       2,
       {},
       2},
      {"Escape at the SDI check", {}, {0, 0, kEscape}, CandidateOutcome::kAborted, 3, {}, 2},
  };
  for (const Case& c : cases) {
    gateway_.lines.clear();
    Archive(c.files);
    keys_ = c.keys;
    checks_ = 0;
    EXPECT_EQ(Acquire("FOO.ZIP", true), c.outcome) << c.what;
    EXPECT_EQ(checks_, c.checks) << c.what;
    EXPECT_EQ(ready_lines_, c.lines) << c.what;
    ASSERT_EQ(gateway_.lines.size(), c.commands) << c.what;
    EXPECT_EQ(std::vector<std::string>(gateway_.lines.begin(), gateway_.lines.begin() + 2),
              extraction)
        << c.what;
  }
}

TEST(OtherTextNames, OneStarAtEitherEndAndNoExtension) {
  struct Case {
    std::string_view item, name;
    bool matches;
  } cases[] = {
      {"*.ME", "READ.ME", true},    {"*.ME", "read.me", true},     {"*.ME", ".ME", true},
      {"*.ME", "ME", false},        {"*.1ST", "A.1ST.BAK", false}, {"READ*", "README.TXT", true},
      {"READ*", "READ", true},      {"READ*", "AREAD", false},     {"*.", "LICENSE", true},
      {"*.", "LICENSE.TXT", false}, {"LICENSE*", "license", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OtherTextNameMatches(c.item, c.name), c.matches) << c.item << " " << c.name;
  }
}

}  // namespace
}  // namespace vz
