// What a run tells the sysop beyond its screens: the dry run that replaces nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::RunBinary;
using test::ScratchDir;

// The sample area of examples/, copied: a listing with described and blank entries of every
// kind.
void CopySampleArea(const ScratchDir& dir) {
  std::string from = std::string(VZ_SOURCE_DIR) + "/examples";
  ASSERT_EQ(std::system(("cp -r " + from + "/DIR20 " + from + "/DL20 " + dir.path()).c_str()), 0);
}

TEST(Report, ADryRunKeepsTheNewListingAndReplacesNothing) {
  ScratchDir normal, dry;
  CopySampleArea(normal);
  CopySampleArea(dry);
  dry.Write("DIR20.BAK", "an older backup\r\n");
  const std::string listing = dry.Read("DIR20");
  test::RunResult n = RunBinary(normal.path(), {"DIR20", "DL20", "3"});
  test::RunResult d = RunBinary(dry.path(), {"DIR20", "DL20", "3", "--dry-run"});
  ASSERT_EQ(n.status, 0) << n.out << n.err;
  EXPECT_EQ(d.status, 0) << d.out << d.err;
  EXPECT_EQ(dry.Read("DIR20"), listing);
  EXPECT_EQ(dry.Read("DIR20.BAK"), "an older backup\r\n");
  EXPECT_EQ(dry.Read("DIR20.TMP"), normal.Read("DIR20"));
  EXPECT_EQ(d.out.find("Making Backup"), std::string::npos) << d.out;
  EXPECT_TRUE(d.out.ends_with("Done!\r\n\r\nCleaning house...\r\n")) << d.out;
  EXPECT_EQ(d.err, "vuk-zeda: dry run: the new listing is in DIR20.TMP; DIR20 is unchanged\n");
  EXPECT_EQ(dry.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DIR20.TMP", "DL20"}));
}

// A ZIP of one stored README.TXT whose headers name `method`.
std::string ZipOfMethod(char method) {
  std::string zip = fixtures::Build(fixtures::Format::kZip, {{"README.TXT", "text"}});
  zip[8] = method;
  zip[zip.find("PK\1\2") + 10] = method;
  return zip;
}

// One small area with an entry for each reason, told in listing order whatever the jobs.
TEST(Report, VerboseGivesEachEntryItsReasonAndSumsTheRunUp) {
  using fixtures::Format;
  struct Case {
    std::string name;
    std::string archive;  // empty: no file; "/": a folder of that name
    std::string notice;
    bool linked = false;  // the file has a second name, outside DiskDir
    unsigned mode = 0600;
  } cases[] = {
      {"GONE.ZIP", "", "GONE.ZIP: unsuccessful: no such file in DiskDir"},
      {"GONE.UNP", "", "GONE.UNP: unsuccessful: no such file in DiskDir"},
      {"FOLDER.UNP", "/", "FOLDER.UNP: unsuccessful: not a regular file"},
      {"TEXT.UNP", "plain text", "TEXT.UNP: described from the file itself"},
      {"JUNK.ZIP", "not an archive at all", "JUNK.ZIP: unsuccessful: not a ZIP archive"},
      {"JUNK.LZH", "not an archive at all", "JUNK.LZH: unsuccessful: not an LZH archive"},
      {"JUNK.ZOO", "not an archive at all", "JUNK.ZOO: unsuccessful: not a ZOO archive"},
      {"PROGS.ZIP", fixtures::Build(Format::kZip, {{"A.EXE", "MZ"}, {"B.COM", "x"}}),
       "PROGS.ZIP: unsuccessful: no member matches the patterns (2 members)"},
      {"GOOD.ZIP", fixtures::Build(Format::kZip, {{"A.EXE", "MZ"}, {"READ.ME", "hello"}}),
       "GOOD.ZIP: described from READ.ME"},
      {"GOOD.HYP", fixtures::Build(Format::kHyp, {{"G.DOC", "a doc"}}),
       "GOOD.HYP: described from G.DOC"},
      {"SECRET.ZIP",
       fixtures::Build(Format::kZip, {{.name = "README.TXT", .data = "x", .encrypted = true}}),
       "SECRET.ZIP: unsuccessful: the matching member is encrypted"},
      {"PPMD.ZIP", ZipOfMethod(98),
       "PPMD.ZIP: unsuccessful: the member's method is not decoded (PPMd)"},
      {"LINKED.ZIP", fixtures::Build(Format::kZip, {{"READ.ME", "hello"}}),
       "LINKED.ZIP: unsuccessful: a hard-linked file that others may not read", true},
      {"LINKED.UNP", "plain text",
       "LINKED.UNP: unsuccessful: a hard-linked file that others may not read", true, 0640},
      // Every user may read these: their other name leaks nothing.
      {"PUBLIC.ZIP", fixtures::Build(Format::kZip, {{"READ.ME", "hello"}}),
       "PUBLIC.ZIP: described from READ.ME", true, 0644},
      {"PUBLIC.UNP", "plain text", "PUBLIC.UNP: described from the file itself", true, 0604},
      {"lower.zip", fixtures::Build(Format::kZip, {{"READ.ME", "hello"}}),
       "lower.zip: skipped: the extension is not an archive kind or UNP"},
      {"FOO.EXE", "MZ", "FOO.EXE: skipped: the extension is not an archive kind or UNP"},
  };
  for (const char* jobs : {"1", "8"}) {
    ScratchDir dir;
    dir.MakeDir("DL");
    std::string listing = "A header line\r\n", expected;
    for (const Case& c : cases) {
      if (c.archive == "/") {
        dir.MakeDir("DL/" + c.name);
      } else if (!c.archive.empty()) {
        dir.Write("DL/" + c.name, c.archive);
      }
      if (!c.archive.empty() && c.archive != "/") chmod((dir / "DL/" + c.name).c_str(), c.mode);
      if (c.linked) {
        ASSERT_EQ(link((dir / "DL/" + c.name).c_str(), (dir / c.name).c_str()), 0);
      }
      listing += test::EntryLine(c.name) + "\r\n";
      expected += "vuk-zeda: " + c.notice + "\n";
    }
    dir.Write("DIR20", listing);
    test::RunResult r = RunBinary(dir.path(), {"-v", "-j", jobs, "DIR20", "DL", "1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(r.err.starts_with(expected)) << "jobs " << jobs << "\n" << r.err;
    std::string summary = r.err.substr(expected.size());
    EXPECT_TRUE(
        summary.starts_with("vuk-zeda: 16 entries tried: 5 described, 11 unsuccessful; "
                            "3 lines passed through; "))
        << summary;
    EXPECT_TRUE(summary.ends_with(" s\n")) << summary;
  }
}

// Through the tools too each entry has its own reason: a missing file after a file that is no
// archive is missing, not "not an archive".
TEST(Report, EachEntryKeepsItsOwnReasonThroughTheTools) {
  ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/JUNK.ARJ", "not an archive at all");
  dir.Write("DIR20", test::EntryLine("JUNK.ARJ") + "\r\n" + test::EntryLine("GONE.LZH") + "\r\n");
  test::RunResult r = RunBinary(dir.path(), {"--tools", "-v", "DIR20", "DL", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(
      r.err.starts_with("vuk-zeda: JUNK.ARJ: unsuccessful: not an ARJ archive\n"
                        "vuk-zeda: GONE.LZH: unsuccessful: no such file in DiskDir\n"))
      << r.err;
}

// A run that ends with the error report still counts the lines it read before.
TEST(Report, TheSummaryAfterAFatalErrorCountsTheLinesRead) {
  ScratchDir dir;
  const std::string disk_dir(110, 'D');  // the entry's command line is too long: fatal
  dir.MakeDir(disk_dir);
  std::string listing;
  for (int i = 0; i < 3; ++i) listing += test::EntryLine("OLD.ZIP", "Described already") + "\r\n";
  listing += test::EntryLine("FOO.ZIP") + "\r\n";
  dir.Write("DIR20", listing);
  test::RunResult r = RunBinary(dir.path(), {"-v", "DIR20", disk_dir});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(dir.Read("DIR20"), listing);
  size_t at = r.err.find("vuk-zeda: 0 entries tried: 0 described, 0 unsuccessful; ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("; 0 lines passed through", at), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vz
