// A pending copy on real files: bounded, stopped, placed whole or not at all, and a stop
// signal held while a named file exists.
#include "os/pending_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"

namespace vz {
namespace {

TEST(PendingFile, AppendsBoundedPlacesWholeAndLeavesNothingWhenStopped) {
  test::ScratchDir dir;
  dir.Write("SOURCE", "0123456789");
  dir.Write("DEST", "old");
  chmod((dir / "DEST").c_str(), 0640);
  FileStatus st;
  Fd source = OpenRegular(dir / "SOURCE", &st);
  ASSERT_TRUE(source.valid());
  int err = 0;
  {
    PendingFile pending;
    ASSERT_TRUE(pending.Open(dir.path(), &err));
    ASSERT_TRUE(pending.Append(source.get(), 4, nullptr, &err));
    ASSERT_TRUE(pending.Append(source.get(), 0, nullptr, &err));
    EXPECT_EQ(pending.size(), 14u);
    pending.TakeAttributes(dir / "DEST", 0600);
    ASSERT_TRUE(pending.Place(dir / "DEST", &err));
  }
  EXPECT_EQ(dir.Read("DEST"), "01230123456789");
  struct stat raw;
  ASSERT_EQ(stat((dir / "DEST").c_str(), &raw), 0);
  EXPECT_EQ(raw.st_mode & 0777, 0640u);
  {
    PendingFile pending;
    ASSERT_TRUE(pending.Open(dir.path(), &err));
    EXPECT_FALSE(pending.Append(
        source.get(), 0, [] { return true; }, &err));
    EXPECT_EQ(err, EINTR);
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DEST", "SOURCE"}));
  EXPECT_EQ(dir.Read("DEST"), "01230123456789");
}

// SIGTERM left to its default would end the process at once; held, it waits and is seen.
TEST(StopSignalsHeld, AHeldSignalWaitsAndIsSeen) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    StopSignalsHeld held;
    bool before = held.Pending();
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGTERM);
    _exit(!before && held.Pending() ? 0 : 1);  // before the hold ends
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vz
