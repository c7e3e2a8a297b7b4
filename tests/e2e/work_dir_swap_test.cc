// A root run started in a folder another user owns (a cron job in the BBS user's area folder):
// that user may rename, link and remove names there at any moment. Here the user `nobody`
// swaps the work directory's name for a link to a root-owned folder beside it, moves that
// folder in under the name, or removes the name, while the run stands stopped at each point
// where it makes, uses, empties or removes the work directory. The root folder's files must
// all stay; a run that goes on says that its work directory was replaced and ends with
// status 1, its screen and its new listing what they are without the swap.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::ScratchDir;

const std::string kWork = "$VUKWDIR";
const std::string kListing = EntryLine("A.UNP") + "\r\n" + EntryLine("B.UNP") + "\r\n";
const std::vector<std::pair<std::string, std::string>> kVictimFiles = {
    {"$VUKDESC", "root's own description file"},
    {"KEEP.TXT", "root's own words"},
    {"README.TXT", "root's own readme"},
};
const std::string kReplaced =
    "vuk-zeda: the work directory $VUKWDIR was replaced during the run; it is left as it is\n";

// The start folder, owned by `uid` and open to it alone, with a listing of two UNP entries
// and beside them VICTIM, root's folder (0755) of files.
void MakeArea(const ScratchDir& area, int uid) {
  area.MakeDir("DL");
  area.Write("DL/A.UNP", "The text of A");
  area.Write("DL/B.UNP", "The text of B");
  area.Write("DIR20", kListing);
  area.MakeDir("VICTIM");
  for (const auto& [name, text] : kVictimFiles) area.Write("VICTIM/" + name, text);
  ASSERT_EQ(chown(area.path().c_str(), uid, uid), 0);
  ASSERT_EQ(chmod(area.path().c_str(), 0755), 0);
}

struct Traced {
  int status = -1;
  std::string out, err, trace;
};

// The process id at the head of the trace line that tells the run stopped itself, or 0.
int StoppedPid(const std::string& trace) {
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return std::stoi(line);
  }
  return 0;
}

// Runs the built binary as root in `area` under strace with `strace_args`. Once the run has
// stopped itself (a SIGSTOP injected at a system call), `stopped` is called and the run goes
// on. A run that has not ended after 30 seconds is killed.
Traced RunTraced(const std::string& area, const std::string& strace_args,
                 const std::function<void()>& stopped = {}) {
  ScratchDir io;
  Traced t;
  const std::string command = "cd '" + area +
                              "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" exec strace "
                              "-f -qq -o '" +
                              io / "trace" + "' " + strace_args + " " + VZ_BINARY +
                              " --jobs=1 DIR20 DL </dev/null >'" + io / "out" + "' 2>'" +
                              io / "err" + "'";
  pid_t strace = fork();
  if (strace == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool continued = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(strace, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the run did not end: " << strace_args;
      kill(strace, SIGKILL);
      waitpid(strace, &status, 0);
      break;
    }
    if (!continued) {
      if (int pid = StoppedPid(test::ReadFile(io / "trace"))) {
        if (stopped) stopped();
        kill(pid, SIGCONT);
        continued = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  t.out = test::ReadFile(io / "out");
  t.err = test::ReadFile(io / "err");
  t.trace = test::ReadFile(io / "trace");
  return t;
}

// Where a run stops: after the system call `call`, the first (else the last) of its kind whose
// trace line shows `text`. Where `path` is given, only the calls of its kind that name it count:
// those are the same in every run, where the run may look at other folders more or less often.
// A path that begins with "/" is the area's: "/$VUKWDIR" is the folder the run holds, whose
// calls name it by their descriptor.
struct StopPoint {
  const char* what;
  const char* call;  // empty: the swap is made before the run
  const char* path;
  const char* text;
  bool last;
  // For each swap, the reason the start-up screen gives, or nullptr when the run goes on and
  // its clean-up finds the work directory replaced; "" where the swap cannot be made there.
  std::array<const char*, 3> reasons;
};

// What strace is told to trace of a point in a run in `area`: its call, and its path where it
// has one.
std::string TraceArgs(const StopPoint& point, const std::string& area) {
  std::string args = std::string("-e trace=") + point.call;
  if (*point.path == '/') args += " -P '" + area + point.path + "'";
  if (*point.path != '\0' && *point.path != '/') args += std::string(" -P '") + point.path + "'";
  return args;
}

// Which call of its kind (from 1) the point is, in the trace of a whole run; 0 for none.
int NthCall(const std::string& trace, const StopPoint& point) {
  std::istringstream lines(trace);
  int nth = 0, found = 0;
  for (std::string line; std::getline(lines, line);) {
    // Each line begins with the process id, padded with spaces.
    const size_t from = line.find_first_not_of("0123456789 ");
    const size_t paren = line.find('(');
    if (paren == std::string::npos || from >= paren ||
        line.substr(from, paren - from) != point.call) {
      continue;
    }
    ++nth;
    if (line.find(point.text) == std::string::npos) continue;
    found = nth;
    if (!point.last) break;
  }
  return found;
}

enum class Swap { kLink, kFolder, kRemoved };
constexpr const char* kSwapNames[] = {"a link to VICTIM in its place", "VICTIM moved in its place",
                                      "its name removed"};

// The swap, made by `uid` in `area`: the work directory is moved aside to .moved (where it is
// there) and a link to VICTIM or VICTIM itself takes its name; or the name is removed, with
// the folder where it is empty, else by moving the folder aside. True when it was made;
// `moved` tells whether the work directory is .moved now.
bool SwapAsOther(const std::string& area, int uid, Swap swap, bool* moved) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0 ||
        chdir(area.c_str()) != 0) {
      _exit(2);
    }
    const char* work = kWork.c_str();
    if (swap == Swap::kRemoved) {
      if (rmdir(work) == 0) _exit(11);
      _exit((errno == ENOTEMPTY || errno == EEXIST) && std::rename(work, ".moved") == 0 ? 10 : 2);
    }
    const bool aside = std::rename(work, ".moved") == 0;
    if (!aside && errno != ENOENT) _exit(2);
    const bool put =
        swap == Swap::kLink ? symlink("VICTIM", work) == 0 : std::rename("VICTIM", work) == 0;
    _exit(!put ? 2 : aside ? 10 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *moved = WIFEXITED(status) && WEXITSTATUS(status) == 10;
  return WIFEXITED(status) && (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11);
}

TEST(WorkDirSwap, AnotherUserWhoOwnsTheStartFolderNeverMakesTheRunTouchAnotherFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the run is root's, the swaps another user's";
  const int uid = test::UnprivilegedUid();
  if (uid < 0) GTEST_SKIP() << "no unprivileged user (nobody) to make the swaps";
  if (!test::CanTrace()) GTEST_SKIP() << "strace cannot trace here: the run cannot be stopped";
  // The reasons the start-up screen gives, for each swap, and the rows where the run goes on.
  constexpr std::array<const char*, 3> kBeforeRun = {
      "a symbolic link", "there before the run, in a folder other users may change", ""};
  constexpr std::array<const char*, 3> kJustMade = {
      "a symbolic link", "another folder took its place", "it could not be created"};
  constexpr std::array<const char*, 3> kRunsOn = {nullptr, nullptr, nullptr};
  const StopPoint points[] = {
      {"before the run", "", "", "", false, kBeforeRun},
      {"just after it is made", "mkdir", "$VUKWDIR", "\"$VUKWDIR\"", false, kJustMade},
      {"between two entries", "write", "", "B.UNP", false, kRunsOn},
      {"just before the clean-up's DELF", "write", "", "Cleaning house", false, kRunsOn},
      {"between the DELF and the RD", "getdents64", "/$VUKWDIR", "", true, kRunsOn},
      {"in the RD, after its check", "newfstatat", "$VUKWDIR", "\"$VUKWDIR\"", true, kRunsOn},
  };
  for (const StopPoint& point : points) {
    const bool before = *point.call == '\0';
    // The whole run without a swap: where it stops, and the screen it shows.
    ScratchDir whole;
    MakeArea(whole, uid);
    const Traced plain =
        RunTraced(whole.path(), before ? "-e trace=none" : TraceArgs(point, whole.path()));
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    ASSERT_EQ(plain.err, "");
    const int nth = before ? 0 : NthCall(plain.trace, point);
    ASSERT_TRUE(before || nth > 0) << "no stop " << point.what;
    for (Swap swap : {Swap::kLink, Swap::kFolder, Swap::kRemoved}) {
      const char* reason = point.reasons[static_cast<int>(swap)];
      if (reason != nullptr && *reason == '\0') continue;
      SCOPED_TRACE(std::string(kSwapNames[static_cast<int>(swap)]) + ", " + point.what);
      ScratchDir area;
      MakeArea(area, uid);
      bool swapped = false, moved = false;
      auto make_swap = [&] { swapped = SwapAsOther(area.path(), uid, swap, &moved); };
      if (before) make_swap();
      const Traced r = before
                           ? RunTraced(area.path(), "-e trace=none")
                           : RunTraced(area.path(),
                                       TraceArgs(point, area.path()) + " -e inject=" + point.call +
                                           ":signal=STOP:when=" + std::to_string(nth),
                                       make_swap);
      ASSERT_TRUE(swapped) << r.trace;
      // The run stopped right after the call the whole run had there.
      if (!before) {
        const std::string upto =
            r.trace.substr(0, r.trace.rfind('\n', r.trace.find("--- SIGSTOP")));
        const std::string call = upto.substr(upto.rfind('\n') + 1);
        EXPECT_NE(call.find(std::string(point.call) + "("), std::string::npos) << call;
        EXPECT_NE(call.find(point.text), std::string::npos) << call;
      }

      // Root's folder is whole, wherever the swap left it.
      const std::string victim = swap == Swap::kFolder ? kWork : "VICTIM";
      std::vector<std::string> names;
      for (const auto& [name, text] : kVictimFiles) {
        names.push_back(name);
        EXPECT_EQ(area.Read(victim + "/" + name), text) << name;
      }
      EXPECT_EQ(area.List(victim), names);

      // Nothing else in the start folder was made or removed but the run's own files.
      std::set<std::string> expected = {"DIR20", "DL", victim};
      if (swap != Swap::kRemoved) expected.insert(kWork);
      if (moved) expected.insert(".moved");
      if (reason == nullptr) expected.insert("DIR20.BAK");
      const std::vector<std::string> listed = area.List();
      EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);

      // The folder the run made, moved aside, is empty: what it held was the run's alone.
      if (moved) {
        EXPECT_EQ(area.List(".moved"), std::vector<std::string>{});
      }
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      if (reason != nullptr) {
        EXPECT_NE(r.out.find("ERROR! Could not create the work directory for processing...\r\n\r\n"
                             "Work Directory: $VUKWDIR\r\nReason: " +
                             std::string(reason) + "\r\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(area.Read("DIR20"), kListing);
      } else {
        // The run went on in the folder it holds: the same screen and listing, the folder
        // it held emptied and left where the other user put it.
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, kReplaced);
        EXPECT_EQ(area.Read("DIR20"), whole.Read("DIR20"));
        EXPECT_EQ(area.Read("DIR20.BAK"), kListing);
      }
    }
  }
}

// A work directory there before the run (one a killed run left, or a folder of root's that
// another user renamed) is used only where no other user could have put it under that name:
// in a start folder of the run's own user or root's that others may not write, or may write
// only under the sticky bit.
TEST(WorkDirSwap, AWorkDirectoryThereBeforeTheRunIsUsedOnlyWhereNoOtherUserCouldPutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the start folder is another user's";
  const int uid = test::UnprivilegedUid();
  if (uid < 0) GTEST_SKIP() << "no unprivileged user (nobody) to own the start folder";
  const struct {
    const char* what;
    mode_t mode;
    bool others;  // the start folder is nobody's
    bool used;
  } cases[] = {
      {"root's, open to root alone", 0755, false, true},
      {"root's, open to all under the sticky bit", 01777, false, true},
      {"root's, open to all", 0777, false, false},
      {"another user's", 0755, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir area;
    area.MakeDir("DL");
    area.Write("DL/A.UNP", "The text of A");
    area.Write("DIR20", EntryLine("A.UNP") + "\r\n");
    area.MakeDir(kWork);
    ASSERT_EQ(chmod((area / kWork).c_str(), 0700), 0);
    area.Write(kWork + "/OLD.TXT", "left by a run that was killed");
    ASSERT_EQ(chmod(area.path().c_str(), c.mode), 0);
    if (c.others) {
      ASSERT_EQ(chown(area.path().c_str(), uid, uid), 0);
    }
    const test::RunResult r = test::RunBinary(area.path(), {"DIR20", "DL"});
    if (c.used) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(area.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL"}));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Reason: there before the run, in a folder other users may change\r\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(area.Read(kWork + "/OLD.TXT"), "left by a run that was killed");
      EXPECT_EQ(area.Read("DIR20"), EntryLine("A.UNP") + "\r\n");
    }
  }
}

}  // namespace
}  // namespace vz
