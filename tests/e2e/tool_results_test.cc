// What an outside tool wrote is judged against our own reader's listing of the archive: a
// file counts only as a member listed there, with that member's CRC, whatever the tool's
// status, and under the name the member order gives it. Stand-in tools on a PATH of the
// test's write known bytes, so each case shows one judgement; the real arj shows the member
// whose name would leave the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using fixtures::Format;
using test::EntryHead;
using test::EntryLine;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

const std::string kText = "the member's own text";

std::string SearchPath(const ScratchDir& bin) {
  const char* path = std::getenv("PATH");
  return "PATH=" + bin.path() + ":" + (path ? path : "/usr/bin:/bin");
}

// A stand-in for `program` running `script` (a shell script's body) in its staging folder.
void StandIn(const ScratchDir& bin, const std::string& program, const std::string& script) {
  bin.Write(program, "#!/bin/sh\n" + script);
  chmod((bin / program).c_str(), 0755);
}

// The run on one blank entry with --tools -v and the stand-ins in `bin`.
RunResult RunOn(const ScratchDir& dir, const ScratchDir& bin, const std::string& name,
                const std::string& archive, std::vector<std::string> args = {}) {
  dir.MakeDir("DL");
  dir.Write("DL/" + name, archive);
  dir.Write("DIR20", EntryLine(name) + "\r\n");
  args.insert(args.begin(), {"--tools", "-v"});
  args.insert(args.end(), {"DIR20", "DL", "1"});
  return RunBinary(dir.path(), args, {.env = {SearchPath(bin)}});
}

TEST(ToolResults, AFileCountsOnlyAsAListedMemberWithItsCrc) {
  std::string zoo_two =
      fixtures::Build(Format::kZoo, {{"README.TXT", "the top one"}, {"DOCS/README.TXT", kText}});
  struct Case {
    const char* what;
    std::string name;
    std::string archive;
    std::vector<std::pair<std::string, std::string>> tools;  // program, script
    std::string notice;                                      // what -v says of the entry
  } cases[] = {
      {"a member unzip cannot decode fails it as a whole; the one it wrote holds",
       "LZMA.ZIP",
       fixtures::Build(Format::kZip, {{"README.TXT", kText}, {"OTHER.TXT", "x"}}),
       {{"unzip", "printf \"" + kText + "\" > README.TXT; exit 81\n"}},
       "LZMA.ZIP: described from README.TXT"},
      {"an empty file left of a member of an unknown method",
       "EMPTY.ZIP",
       fixtures::Build(Format::kZip, {{"README.TXT", kText}}),
       {{"unzip", ": > README.TXT; exit 1\n"}},
       "EMPTY.ZIP: unsuccessful: the matching member is damaged"},
      {"lhasa places nothing, unar a member that fails its CRC",
       "BAD.LZH",
       fixtures::Build(Format::kLzh, {{"README.TXT", kText}}),
       {{"lhasa", "exit 1\n"}, {"unar", "printf 'damaged' > README.TXT\n"}},
       "BAD.LZH: unsuccessful: the matching member is damaged"},
      {"lhasa places nothing, unar the member whole, in its own case",
       "GOOD.LZH",
       fixtures::Build(Format::kLzh, {{"README.TXT", kText}}),
       {{"lhasa", "exit 1\n"}, {"unar", "printf \"" + kText + "\" > README.TXT\n"}},
       "GOOD.LZH: described from readme.txt"},
      {"of two members of one name the later, whichever the walk meets last",
       "TWO.ZOO",
       zoo_two,
       {{"unar", "printf 'the top one' > README.TXT; mkdir DOCS; printf \"" + kText +
                     "\" > DOCS/README.TXT\n"}},
       "TWO.ZOO: described from README.TXT"},
      {"a file no member of the archive is",
       "STRAY.ZIP",
       fixtures::Build(Format::kZip, {{"README.TXT", kText}}),
       {{"unzip", "printf \"" + kText + "\" > README.TXT; printf 'stray' > ZEDA.TXT\n"}},
       "STRAY.ZIP: described from README.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir, bin;
    for (const auto& [program, script] : c.tools) StandIn(bin, program, script);
    RunResult r = RunOn(dir, bin, c.name, c.archive);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.err.starts_with("vuk-zeda: " + c.notice + "\n")) << r.err;
    bool described = c.notice.find(": described from ") != std::string::npos;
    EXPECT_EQ(dir.Read("DIR20"),
              described ? EntryHead(c.name) + kText + "\r\n" : EntryLine(c.name) + "   \r\n");
  }
}

// An installed tool that cannot start is the machine's fault, as memory the run cannot get
// is: the error report, exit 1, the listing untouched. One that is not installed is a
// notice, and the run goes on.
TEST(ToolResults, AToolThatCannotStartIsTheErrorReport) {
  const std::string archive = fixtures::Build(Format::kZip, {{"README.TXT", kText}});
  struct Case {
    const char* what;
    std::string body;  // of the stand-in unzip
    int status;
  } cases[] = {
      {"not a program at all",
       "\x7f"
       "ELF but nothing of one",
       1},
      {"it dies before it runs, as when it cannot load its libraries", "#!/bin/sh\nexit 127\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir, bin;
    bin.Write("unzip", c.body);
    chmod((bin / "unzip").c_str(), 0755);
    RunResult r = RunOn(dir, bin, "A.ZIP", archive);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(dir.Read("DIR20"), EntryLine("A.ZIP") + "\r\n");
    EXPECT_NE(r.out.find("Cannot run unzip"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Making Backup"), std::string::npos) << r.out;
  }
}

// arj spins on a member named ..\..\X.TXT until the time limit: it is never given that
// member, and the others are extracted one by one.
TEST(ToolResults, AMemberWhoseNameLeavesTheFolderIsNotGivenToArj) {
  if (std::system("command -v arj >/dev/null") != 0) GTEST_SKIP() << "arj is not installed";
  ScratchDir dir, bin;
  std::string archive =
      fixtures::Build(Format::kArj, {{"..\\..\\X.TXT", "out"}, {"DOCS\\README.TXT", kText}});
  RunResult r = RunOn(dir, bin, "UP.ARJ", archive, {"--tool-seconds=20"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("DIR20"), EntryHead("UP.ARJ") + kText + "\r\n") << r.err;
}

}  // namespace
}  // namespace vz
