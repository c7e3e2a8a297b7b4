// A run that is killed outright or stopped leaves no extractor at work: a tool dies with the
// run (kill -9) and stands still while the run is stopped (SIGSTOP), whether it fills the
// disk or spins on the processor, and works on when the run is continued; so does a tool a
// default run hands a method our reader does not decode. A run that starts no tool starts
// no process at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using test::EntryLine;
using test::RunningBinary;
using test::ScratchDir;
using test::WaitFor;

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The fields of /proc/<pid>/stat after the name: [0] is the state letter; empty when gone.
std::vector<std::string> Stat(int pid) {
  std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos ? std::vector<std::string>{} : Words(stat.substr(close + 1));
}

bool Alive(int pid) {
  std::vector<std::string> f = Stat(pid);
  return !f.empty() && f[0] != "Z";
}

// The processes at work in the run's work folder: the tools and what they started.
std::vector<int> ToolsIn(const std::string& area) {
  std::vector<int> tools;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string pid = e.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cwd = fs::read_symlink(e.path() / "cwd", ec).string();
    if (!ec && cwd.starts_with(area + "/$VUKWDIR/") && Alive(std::stoi(pid))) {
      tools.push_back(std::stoi(pid));
    }
  }
  return tools;
}

// The children of the run that are no tool: its keeper.
std::vector<int> KeepersOf(int run, const std::string& area) {
  std::vector<int> tools = ToolsIn(area), keepers;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(run) + "/task", ec)) {
    for (const std::string& child : Words(test::ReadFile(task.path() / "children"))) {
      if (std::find(tools.begin(), tools.end(), std::stoi(child)) == tools.end()) {
        keepers.push_back(std::stoi(child));
      }
    }
  }
  return keepers;
}

// What the tools did so far: bytes in the work folder and the processor ticks of the tools.
std::uint64_t Work(const std::string& area) {
  std::uint64_t done = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(area + "/$VUKWDIR", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec)) done += it->file_size(ec);
  }
  for (int pid : ToolsIn(area)) {
    std::vector<std::string> f = Stat(pid);
    if (f.size() > 12) done += std::stoull(f[11]) + std::stoull(f[12]);  // utime, stime
  }
  return done;
}

// True once the tools did nothing for a tenth of a second; tries for ten seconds.
bool WaitForStill(const std::string& area) {
  for (int n = 0; n < 100; ++n) {
    std::uint64_t before = Work(area);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Work(area) == before) return true;
  }
  return false;
}

TEST(ParentLoss, NoToolWorksOnWhenTheRunIsKilledOrStopped) {
  const struct {
    const char* what;
    const char* script;
  } kTools[] = {
      // Many files, each below the size bound, each by a helper of the tool's.
      {"bomb",
       "i=0\nwhile :; do i=$((i+1)); dd if=/dev/zero of=F$i bs=64k count=4 2>/dev/null; done\n"},
      {"spinner", "while :; do :; done\n"},
  };
  const std::string zip = fixtures::Build(fixtures::Format::kZip, {{"README.TXT", "text"}});
  const std::string lzh = fixtures::Build(fixtures::Format::kLzh, {{"README.TXT", "text"}});
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string archive;
    std::string name;
    std::string tool;
  } kRuns[] = {
      {"--tools", {"--tools"}, zip, "WORK.ZIP", "unzip"},
      {"--tools, LZH", {"--tools"}, lzh, "WORK.LZH", "lhasa"},
  };
  for (const auto& tool : kTools) {
    for (const auto& kind : kRuns) {
      for (int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(std::string(tool.what) + ", " + kind.what + ", " +
                     (signal == SIGKILL ? "kill -9" : "SIGSTOP"));
        ScratchDir bin, area;
        bin.Write(kind.tool, std::string("#!/bin/sh\n") + tool.script);
        chmod((bin / kind.tool).c_str(), 0755);
        area.MakeDir("DL");
        area.Write("DL/" + kind.name, kind.archive);
        area.Write("DIR20", EntryLine(kind.name) + "\r\n");
        std::vector<std::string> args = kind.options;
        args.insert(args.end(), {"--tool-seconds=60", "DIR20", "DL"});
        auto run = std::make_unique<RunningBinary>(
            area.path(), args, test::RunOptions{.env = {"PATH=" + bin.path() + ":/usr/bin:/bin"}});
        ASSERT_TRUE(WaitFor([&] { return !ToolsIn(area.path()).empty() && Work(area.path()) > 0; }))
            << "the tool was never seen at work";
        std::vector<int> keepers = KeepersOf(run->pid(), area.path());
        EXPECT_EQ(keepers.size(), 1u);
        ASSERT_EQ(kill(run->pid(), signal), 0);
        if (signal == SIGKILL) {
          EXPECT_TRUE(WaitFor([&] { return ToolsIn(area.path()).empty(); }))
              << "a tool outlived the run";
          for (int keeper : keepers) EXPECT_TRUE(WaitFor([&] { return !Alive(keeper); }));
        } else {
          // A stopped tool may wait for a helper that is stopped before it began (a vfork).
          EXPECT_TRUE(WaitForStill(area.path())) << "the tool did not stop with the run";
        }
        std::uint64_t before = Work(area.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Work(area.path()), before);
        if (signal == SIGSTOP) {
          ASSERT_EQ(kill(run->pid(), SIGCONT), 0);
          EXPECT_TRUE(WaitFor([&] { return Work(area.path()) > before; }))
              << "the tool stayed stopped after the run went on";
        }
        run.reset();  // the run is killed, if it still lives, and reaped
        EXPECT_TRUE(WaitFor([&] { return ToolsIn(area.path()).empty(); }));
        for (int keeper : keepers) EXPECT_TRUE(WaitFor([&] { return !Alive(keeper); }));
      }
    }
  }
}

// Traced whole, a run of archives our readers decode, with look-ahead workers, creates
// threads and nothing else: no keeper, no tool.
// Archives of the methods a tool once decoded for us, and one no decoder knows: a default
// run reads them all itself.
TEST(ParentLoss, ARunThatStartsNoToolStartsNoProcess) {
  if (!test::CanTrace()) GTEST_SKIP() << "strace cannot trace here";
  ScratchDir area, io;
  area.MakeDir("DL");
  std::string listing;
  for (int i = 0; i < 8; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    area.Write("DL/" + name,
               fixtures::Build(fixtures::Format::kZip, {{"README.TXT", "Text " + name}}));
    listing += EntryLine(name) + "\r\n";
  }
  // The data stays stored: each member decodes as damaged, or not at all.
  std::string zip = fixtures::Build(fixtures::Format::kZip, {{"README.TXT", "text"}});
  std::string lzh = fixtures::Build(fixtures::Format::kLzh, {{"README.TXT", "text"}});
  std::string arc = fixtures::Build(fixtures::Format::kArc, {{"README.TXT", "text"}});
  auto zip_method = [&](char method) {
    std::string z = zip;
    z[8] = method;
    z[z.find("PK\1\2") + 10] = method;
    return z;
  };
  auto lzh_method = [&](char digit) {
    std::string l = lzh;
    l[1] = static_cast<char>(l[1] + digit - l[5]);
    l[5] = digit;
    return l;
  };
  std::string acorn = arc;
  acorn[1] = '\x82';
  acorn.insert(29, std::string(12, '\0'));
  const std::pair<const char*, std::string> methods[] = {
      {"D64.ZIP", zip_method(9)},   {"BZ2.ZIP", zip_method(12)},  {"LZMA.ZIP", zip_method(14)},
      {"PPMD.ZIP", zip_method(98)}, {"LH2.LZH", lzh_method('2')}, {"LH3.LZH", lzh_method('3')},
      {"SPARK.ARC", acorn}};
  for (const auto& [name, bytes] : methods) {
    area.Write(std::string("DL/") + name, bytes);
    listing += EntryLine(name) + "\r\n";
  }
  area.Write("DIR20", listing);
  std::string command = "cd '" + area.path() +
                        "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o '" +
                        (io / "trace") + "' -e trace=clone,clone3,fork,vfork " + VZ_BINARY +
                        " -j 4 DIR20 DL >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_NE(area.Read("DIR20").find("Text F7.ZIP"), std::string::npos);
  std::istringstream trace(test::ReadFile(io / "trace"));
  for (std::string line; std::getline(trace, line);) {
    bool creates =
        line.find("clone") != std::string::npos || line.find("fork(") != std::string::npos;
    if (creates && line.find("resumed>") == std::string::npos) {
      EXPECT_NE(line.find("CLONE_THREAD"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace vz
