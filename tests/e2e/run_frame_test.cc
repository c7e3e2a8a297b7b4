// The binary end to end in a scratch directory: screens byte for byte, what is created and
// what is left, exit statuses, and the listing's byte rules as they reach the new listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(RunFrame, MissingListingShowsItsScreenAndCreatesNothing) {
  ScratchDir dir;
  RunResult r = RunBinary(dir.path(), {"nosuch.lst", "dl"});
  EXPECT_EQ(r.out, kBanner + kWorking +
                       "\a\r\nERROR! Could not open the PCBoard File Listing you specified..."
                       "\r\n\r\nListing Specified: NOSUCH.LST\r\n\r\nPlease make sure the "
                       "path\\filename is correct and run again...\r\n\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir.List().empty());
}

TEST(RunFrame, RefusesATemporaryListingThatIsTheListing) {
  for (std::string name : {"DIR20.TMP", "dir20.tmp"}) {
    ScratchDir dir;
    dir.Write(name, kDescribed);
    RunResult r = RunBinary(dir.path(), {"dir20.tmp", "dl"});
    EXPECT_EQ(r.out, kBanner + kWorking +
                         "\a\r\nERROR! Could not open temporary output file for processing..."
                         "\r\n\r\nTemporary File: DIR20.TMP\r\n\r\nPlease try to correct the "
                         "problem and run again...\r\n\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.Read(name), kDescribed);
    EXPECT_EQ(dir.List(), std::vector<std::string>{name});
  }
}

TEST(RunFrame, RefusesABakListingBeforeCreatingAnything) {
  ScratchDir dir;
  dir.Write("DIR20.BAK", kDescribed);
  RunResult r = RunBinary(dir.path(), {"dir20.bak", "dl"});
  EXPECT_NE(r.out.find("Listing Specified: DIR20.BAK"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(0, kBanner.size() + kWorking.size() + 1), kBanner + kWorking + "\a");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("DIR20.BAK"), kDescribed);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"DIR20.BAK"});
}

TEST(RunFrame, CompletionKeepsTheBackupAndInstallsTheNewListing) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.out, kBanner + kWorking + kDone);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.Read("DIR20"), kDescribedNew);
  EXPECT_EQ(dir.Read("DIR20.BAK"), kDescribed);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK"}));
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
      {"one\ntwo\n", "one\ntwo\n\r\n"},
      {"one\r\ntwo\x1a"
       "three\r\n",
       "one\r\ntwo\r\n"},
      {std::string("o\0ne\r\n\0\0", 8), "one\r\n\r\n"},
      {"last line without an end", "last line without an end\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("L", c.listing);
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
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = std::string("a\0H\x1b", 4)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + kWorking + kAborted);
  RunResult early = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = "ab\x1b"});
  EXPECT_EQ(early.status, 1);
  RunResult late = RunBinary(dir.path(), {"dir20", "dl"}, {.keys = "abc\x1b"});
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(dir.Read("DIR20"), kDescribedNew);
}

TEST(RunFrame, AFileNamedLikeTheWorkDirectoryStopsTheRun) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  dir.Write("$VUKWDIR", "not a directory");
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_NE(r.out.find("ERROR! Could not create the work directory for processing..."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("DIR20"), kDescribed);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"$VUKWDIR", "DIR20"}));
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
  RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kBanner + kWorking + kDone);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK"}));
}

TEST(RunFrame, ANewListingKeepsTheOldPermissionBits) {
  ScratchDir dir;
  dir.Write("DIR20", kDescribed);
  chmod((dir / "DIR20").c_str(), 0640);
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

}  // namespace
}  // namespace vz
