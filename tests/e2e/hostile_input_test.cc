// Listings no BBS would write and signals at the worst moment: the run must finish or stop
// cleanly, never crash, and the listing must be whole afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "os/process.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(HostileListing, FinishesWithTheBytesPassedThrough) {
  const std::string long_line = EntryLine("BIG.ZIP", std::string(10 << 20, 'w'));
  struct Case {
    std::string what;
    std::string listing;
    std::string result;  // empty: only whole, not predicted here
  } cases[] = {
      {"a 10 MB line", long_line + "\r\n", long_line + "\r\n"},
      {"no line end at all", std::string(1 << 20, 'x'), std::string(1 << 20, 'x') + "\r\n"},
      {"only CRs", std::string(100000, '\r'),
       [] {
         std::string out;
         for (int i = 0; i < 100000; ++i) out += "\r\n";
         return out;
       }()},
      {"only NULs", std::string(1 << 20, '\0'), "\r\n"},
      {"binary garbage", RandomBytes(1 << 20, 7), ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("DIR20", c.listing);
    RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    if (!c.result.empty()) {
      EXPECT_TRUE(dir.Read("DIR20") == c.result) << c.what;
    }
    EXPECT_TRUE(dir.Read("DIR20.BAK") == c.listing) << c.what;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL"})) << c.what;
  }
}

// A stand-in extractor that never ends on its own. The extractor may be fenced in so that it
// can write nothing outside, so it is told apart by its arguments instead.
std::string InstallHangingUnzip(const ScratchDir& bin) {
  std::string mark = "600." + std::to_string(getpid());
  bin.Write("unzip", "#!/bin/sh\nexec sleep " + mark + "\n");
  chmod((bin / "unzip").c_str(), 0755);
  return mark;
}

// Whether a process runs "sleep MARK".
bool SleepRuns(const std::string& mark) {
  const std::string wanted = std::string("sleep\0", 6) + mark + std::string(1, '\0');
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (test::ReadFile(entry.path() / "cmdline") == wanted) return true;
  }
  return false;
}

// Each stop signal, sent while the extractor runs: the extractor is stopped with it, and the
// run takes the abort path.
TEST(Signals, AStopSignalDuringAnExtractionAbortsCleanly) {
  ScratchDir bin;
  const std::string mark = InstallHangingUnzip(bin);
  const std::string listing = "Area\r\n" + EntryLine("HANG.ZIP") + "\r\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("DL/HANG.ZIP", fixtures::Build(fixtures::Format::kZip, {{"README.TXT", "text"}}));
    dir.Write("DIR20", listing);
    const char* path = std::getenv("PATH");
    RunResult r = RunBinary(dir.path(), {"--tools", "dir20", "dl"},
                            {.env = {"PATH=" + bin.path() + ":" + (path ? path : "/usr/bin:/bin")},
                             .signal_after = "Extracting... ",
                             .signal = sig,
                             .signal_delay_us = 200000});
    EXPECT_EQ(r.status, 1) << strsignal(sig) << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("HANG.ZIP      Extracting... \a\r\nAborted by <ESC>"), std::string::npos)
        << strsignal(sig) << "\n"
        << r.out;
    EXPECT_NE(r.err.find("vuk-zeda: stopped by " + SignalName(sig) + "\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.Read("DIR20"), listing) << strsignal(sig);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DL"})) << strsignal(sig);
    EXPECT_FALSE(SleepRuns(mark)) << strsignal(sig) << ": the extractor lives on";
  }
}

}  // namespace
}  // namespace vz
