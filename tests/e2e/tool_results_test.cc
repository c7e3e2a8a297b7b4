// What an outside tool wrote is judged against our own reader's listing of the archive: a
// file counts only as a member listed there, with that member's CRC, whatever the tool's
// status, and under the name the member order gives it. Stand-in tools on a PATH of the
// test's write known bytes, so each case shows one judgement; the real arj shows the member
// whose name would leave the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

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

// The runs of `program` of `bin` while this lives, each seen in /proc by its command line (a
// child it forks has that command line too until it execs, and is no run of its own): a
// stand-in that lasts a few tenths of a second is counted once per run.
class RunsOf {
 public:
  RunsOf(const ScratchDir& bin, const std::string& program)
      : marker_(bin / program), watcher_([this] { Watch(); }) {}
  ~RunsOf() { Stop(); }
  size_t count() {
    Stop();
    size_t runs = 0;
    for (const auto& [pid, parent] : seen_) runs += seen_.count(parent) == 0 ? 1 : 0;
    return runs;
  }

 private:
  void Stop() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  void Watch() {
    while (!done_) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        if (Contents(entry.path() / "cmdline").find(marker_) == std::string::npos) continue;
        std::istringstream stat(Contents(entry.path() / "stat"));
        std::string pid, name, state, parent;
        stat >> pid >> name >> state >> parent;
        seen_.emplace(entry.path().filename(), parent);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // What a file of /proc holds now; empty once its process is gone.
  static std::string Contents(const std::filesystem::path& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    close(fd);
    return bytes;
  }

  std::string marker_;
  std::map<std::string, std::string> seen_;  // pid -> parent pid
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

// With --tools, a tool that crashed by itself is run once more before its failure counts;
// one that ran past --tool-seconds, ahead of its turn or at it, is run once and told so.
TEST(ToolResults, ACrashIsRunOnceMoreAndARunPastTheLimitNever) {
  const std::string archive = fixtures::Build(Format::kZip, {{"README.TXT", kText}});
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> args;
    size_t runs;
    std::string reason;
  } cases[] = {
      {"a crash, at its turn",
       "sleep 0.3; kill -SEGV $$\n",
       {"-j", "1"},
       2,
       "unzip was killed by SIGSEGV"},
      {"past the limit, ahead",
       "while :; do :; done\n",
       {"--tool-seconds=1", "-j", "4"},
       1,
       "the tool unzip ran past --tool-seconds (1 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir, bin;
    StandIn(bin, "unzip", c.script);
    dir.MakeDir("DL");
    dir.Write("DL/FIRST.UNP", "first");
    dir.Write("DL/A.ZIP", archive);
    dir.Write("DIR20", EntryLine("FIRST.UNP") + "\r\n" + EntryLine("A.ZIP") + "\r\n");
    std::vector<std::string> args = {"--tools", "-v"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"DIR20", "DL", "1"});
    RunsOf runs(bin, "unzip");
    RunResult r = RunBinary(dir.path(), args, {.env = {SearchPath(bin)}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(runs.count(), c.runs);
    EXPECT_NE(r.err.find("vuk-zeda: A.ZIP: unsuccessful: " + c.reason + "\n"), std::string::npos)
        << r.err;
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
