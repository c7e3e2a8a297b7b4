// The binary end to end in a scratch directory: screens byte for byte, what is created and
// what is left, exit statuses, and the listing's byte rules as they reach the new listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>

#include "support/scratch.h"

namespace vz {
namespace {

using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

const std::string kBanner =
    "\r\nVUK-ZEDA v1.00 - the File Description Finder for PCBoard BBS - 01/16/93\r\n\r\n\r\n";
const std::string kWorking =
    "\r\n*** Working ***  Press <ESC> to ABORT processing at any time...\r\n\r\n";
const std::string kUsage =
    "Usage: VUK-ZEDA FileList DiskDir [#DescLines]\r\n"
    "\r\n"
    "Where: FileList = Full PATH\\FILENAME of PCB File List to Process\r\n"
    "        DiskDir = The DISK DIRECTORY for the files in the FileList\r\n"
    "     #DescLines = # of DESCRIPTION LINES to extract ( Default = 5 )\r\n"
    "\r\n"
    "Example: VUK-ZEDA C:\\PCB\\MAIN\\DIR20 D:\\DL20\r\n"
    "\r\n"
    "VUK-ZEDA will search a PCBoard File Listing for filenames with blank\r\n"
    "descriptions and attempt to describe them by extracting information\r\n"
    "about the file from text files within the archive.\r\n"
    "\r\n"
    "The descriptions VUK-ZEDA extract usually only need to be dressed up\r\n"
    "to produce a final file description.\r\n"
    "\r\n";
const std::string kDone =
    "\r\nDone!\r\n\r\nMaking Backup and Implementing NEW File List...\r\nCleaning house...\r\n";
const std::string kAborted =
    "\a\r\nAborted by <ESC> - Changes lost / Original File List intact.\r\nCleaning house...\r\n";

const std::string kDescribed =
    "HEADER LINE\r\n"
    "FOO.ZIP          1234  01-16-93  A fine tool   \r\n"
    "                               | more about it\r\n"
    "BAR.TXT           567  01-16-93  Notes\r\n";
const std::string kDescribedNew =
    "HEADER LINE\r\n"
    "FOO.ZIP          1234  01-16-93  A fine tool\r\n"
    "                               | more about it\r\n"
    "BAR.TXT           567  01-16-93  Notes\r\n";

TEST(RunFrame, UsageScreenWhenFewerThanTwoWords) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"dir20"}, {"   "}, {"a\tb"}}) {
    ScratchDir dir;
    RunResult r = RunBinary(dir.path(), args);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(dir.List().empty());
  }
}

// A failure screen: the beep, its headline, the name it is about (and why, where known) and
// the way out.
std::string FailureScreen(std::string_view headline, std::string_view named, std::string_view hint,
                          std::string_view reason = {}) {
  std::string why = reason.empty() ? "" : "Reason: " + std::string(reason) + "\r\n";
  return "\a\r\n" + std::string(headline) + "\r\n\r\n" + std::string(named) + "\r\n" + why +
         "\r\n" + std::string(hint) + "\r\n\r\n";
}

// Each way start-up can fail shows its screen after the working notice, ends with status 1
// and leaves the directory exactly as it found it.
TEST(RunFrame, StartUpFailuresShowTheirScreenAndLeaveEverythingAsItWas) {
  const std::string kNoListing = "ERROR! Could not open the PCBoard File Listing you specified...";
  const std::string kListingHint =
      "Please make sure the path\\filename is correct and run again...";
  const std::string kNoTemp = "ERROR! Could not open temporary output file for processing...";
  const std::string kTempHint = "Please try to correct the problem and run again...";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;  // before the run, and after it
    std::string screen;
    std::string err = {};  // the notice with the system's reason, if any
  } cases[] = {
      {"missing listing",
       {"nosuch.lst", "dl"},
       {},
       FailureScreen(kNoListing, "Listing Specified: NOSUCH.LST", kListingHint),
       "vuk-zeda: NOSUCH.LST: No such file or directory\n"},
      {"temporary listing is the listing",
       {"dir20.tmp", "dl"},
       {{"DIR20.TMP", kDescribed}},
       FailureScreen(kNoTemp, "Temporary File: DIR20.TMP", kTempHint),
       "vuk-zeda: DIR20.TMP: it is the listing itself\n"},
      {"temporary listing is the listing, in lower case",
       {"dir20.tmp", "dl"},
       {{"dir20.tmp", kDescribed}},
       FailureScreen(kNoTemp, "Temporary File: DIR20.TMP", kTempHint),
       "vuk-zeda: DIR20.TMP: it is the listing itself\n"},
      {"BAK listing",
       {"dir20.bak", "dl"},
       {{"DIR20.BAK", kDescribed}},
       FailureScreen("ERROR! The backup would overwrite the PCBoard File Listing...",
                     "Listing Specified: DIR20.BAK",
                     "Please rename the listing so its extension is not BAK and run again...")},
      {"a file named like the work directory",
       {"dir20", "dl"},
       {{"DIR20", kDescribed}, {"$VUKWDIR", "not a directory"}},
       FailureScreen("ERROR! Could not create the work directory for processing...",
                     "Work Directory: $VUKWDIR",
                     "Please remove or rename whatever holds that name and run again...",
                     "not a directory")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      dir.Write(name, bytes);
      names.push_back(name);
    }
    RunResult r = RunBinary(dir.path(), c.args);
    EXPECT_EQ(r.out, kBanner + kWorking + c.screen) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.List(), names) << c.what;
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(dir.Read(name), bytes) << c.what;
  }
}

TEST(RunFrame, CompletionKeepsTheBackupAndInstallsTheNewListing) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  dir.MakeDir("dl");
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.out, kBanner + kWorking + kDone);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("DIR20"), kDescribedNew);
  EXPECT_EQ(dir.Read("DIR20.BAK"), kDescribed);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "dl"}));
}

TEST(RunFrame, OneWordAndAnEmptyArgumentAreTwoWords) {
  ScratchDir dir;
  dir.Write("LIST.LST", kDescribed);
  RunResult r = RunBinary(dir.path(), {"list.lst", ""});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.Read("LIST.LST"), kDescribedNew);
  EXPECT_EQ(dir.Read("LIST.BAK"), kDescribed);
}

TEST(RunFrame, ListingByteRulesReachTheNewListing) {
  struct Case {
    std::string listing, result;
  } cases[] = {
      {"", ""},
      {"one\rtwo\r", "one\r\ntwo\r\n"},
      {"one\ntwo\r\n", "one\ntwo\r\n"},
      {"one\r\ntwo\x1a"
       "three\r\n",
       "one\r\ntwo\r\n"},
      {std::string("o\0ne\r\n\0\0", 8), "one\r\n\r\n"},
      {"last line without an end", "last line without an end\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("L", c.listing);
    dir.MakeDir("D");
    RunResult r = RunBinary(dir.path(), {"L", "D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read("L"), c.result) << testing::PrintToString(c.listing);
    EXPECT_EQ(dir.Read("L.BAK"), c.listing);
  }
}

TEST(RunFrame, EscapeAtTheFirstCheckLeavesEverythingAsItWas) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = "\x1b"});
  EXPECT_EQ(r.out, kBanner + kWorking + kAborted);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("DIR20"), kDescribed);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"DIR20"});
}

TEST(RunFrame, KeysTypedAheadAreTakenOnePerCheck) {
  // Three entries, three checks: the Escape comes at the third, after two ordinary keys, and
  // an extended key (a zero byte and its scan code) counts as one.
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  dir.MakeDir("dl");
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = std::string("a\0H\x1b", 4)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kWorking + kAborted);
  RunResult early = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = "ab\x1b"});
  EXPECT_EQ(early.status, 1);
  RunResult late = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = "abc\x1b"});
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(dir.Read("DIR20"), kDescribedNew);
}

TEST(RunFrame, AWorkDirectoryLinkIsNeverEntered) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  dir.MakeDir("precious");
  dir.Write("precious/keep.txt", "mine");
  ASSERT_EQ(symlink("precious", (dir / "$VUKWDIR").c_str()), 0);
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("precious/keep.txt"), "mine");
  EXPECT_EQ(dir.Read("DIR20"), kDescribed);
  EXPECT_FALSE(dir.Exists("DIR20.TMP"));
}

TEST(RunFrame, ALeftoverWorkDirectoryIsUsedAndRemoved) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  dir.MakeDir("$VUKWDIR");
  dir.Write("$VUKWDIR/OLD.TXT", "left from an earlier run");
  dir.MakeDir("dl");
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kBanner + kWorking + kDone);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "dl"}));
}

TEST(RunFrame, ANewListingKeepsTheOldPermissionBits) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  chmod((dir / "DIR20").c_str(), 0640);
  dir.MakeDir("dl");
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "DIR20").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat((dir / "DIR20.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(RunFrame, SigtermMidRunAbortsCleanly) {
  ScratchDir dir;
  std::string listing;
  for (int i = 0; i < 1000000; ++i) listing += "FILE.ZIP          1234  01-16-93  Described\r\n";
  dir.Write("DIR20", listing);
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"}, {.signal_after = "*** Working ***"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(kAborted), std::string::npos) << r.out;
  EXPECT_TRUE(dir.Read("DIR20") == listing);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"DIR20"});
}

TEST(RunFrame, ACommandLineTooLongIsFatalAndLeavesTheListing) {
  ScratchDir dir;
  std::string listing = "FOO.UNP          1234  01-16-93\r\n";
  dir.Write("DIR20", listing);
  std::string disk = "\\" + std::string(100, 'D');
  RunResult r = RunBinary(dir.path(), {"dir20", disk});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FOO.UNP       Examining... \r\nIllegal function call in vuk-zeda "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Hit any key"), std::string::npos);
  EXPECT_EQ(dir.Read("DIR20"), listing);
}

// A quiet run shows only what tells of a failure, and does all else exactly as a run without
// -q: the same listing, backup, notices and exit status. With -v the reasons and the summary
// still go to standard error.
TEST(RunFrame, AQuietRunShowsOnlyWhatTellsOfAFailure) {
  const std::string listing = kDescribed + "NEW.UNP          1234  01-16-93\r\n";
  const std::string too_long = "\\" + std::string(110, 'D');
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string keys;
    std::string screen;  // what -q shows
  } cases[] = {
      {"completion", {"dir20", "dl"}, "", ""},
      {"completion with -v", {"dir20", "dl", "-v"}, "", ""},
      {"a dry run", {"dir20", "dl", "-n"}, "", ""},
      {"the usage screen", {"dir20"}, "", kUsage},
      {"a failure screen",
       {"nosuch", "dl"},
       "",
       FailureScreen("ERROR! Could not open the PCBoard File Listing you specified...",
                     "Listing Specified: NOSUCH",
                     "Please make sure the path\\filename is correct and run again...")},
      {"an abort",
       {"dir20", "dl", "-v"},
       "\x1b",
       "\a\r\nAborted by <ESC> - Changes lost / Original File List intact.\r\n"},
      {"the error report",
       {"dir20", too_long},
       "",
       "\r\nIllegal function call in vuk-zeda while running a command line of 138 "
       "characters\r\n"},
  };
  // The summary's time differs from run to run.
  auto untimed = [](std::string err) {
    size_t at = err.rfind("; ");
    return at == std::string::npos || !err.ends_with(" s\n") ? err : err.substr(0, at);
  };
  for (const Case& c : cases) {
    ScratchDir loud, quiet;
    for (const ScratchDir* dir : {&loud, &quiet}) {
      dir->Write("DIR20", listing);
      dir->MakeDir("dl");
      dir->Write("dl/NEW.UNP", "a new upload");
    }
    std::vector<std::string> quiet_args = c.args;
    quiet_args.insert(quiet_args.begin() + 1, "-q");
    RunResult l = RunBinary(loud.path(), c.args, {.keys = c.keys});
    RunResult q = RunBinary(quiet.path(), quiet_args, {.keys = c.keys});
    EXPECT_EQ(q.out, c.screen) << c.what;
    EXPECT_NE(l.out, q.out) << c.what;
    EXPECT_EQ(q.status, l.status) << c.what;
    EXPECT_EQ(untimed(q.err), untimed(l.err)) << c.what;
    EXPECT_EQ(quiet.List(), loud.List()) << c.what;
    for (const std::string& name : loud.List()) {
      if (name != "dl") {
        EXPECT_EQ(quiet.Read(name), loud.Read(name)) << c.what << " " << name;
      }
    }
  }
}

}  // namespace
}  // namespace vz
