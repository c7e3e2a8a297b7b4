// The workers at their seam: a fake job that records what it was asked and waits on a latch,
// so each case holds the jobs exactly where it wants them while the queue is checked.
#include "tools/ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"

namespace vz {
namespace {

using namespace std::chrono_literals;

// What the fake job does and what it saw. A job first reports `reported` (when set), then
// waits until the latch opens or it is told to stop; then it places one file, TEXT.TXT,
// holding the archive's name, and says its tool failed when `tool_fails`.
struct FakeJobs {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  TreeSize reported;  // told to `over` before placing, when not empty
  bool tool_fails = false;
  std::vector<std::string> started;
  std::set<std::string> stopped;
  std::set<std::string> over_budget;
  std::set<std::string> finished;  // placed its file

  bool Run(const Extractors::Job& job) {
    std::unique_lock<std::mutex> lock(mutex);
    bool over = reported.files > 0 && job.over && job.over(reported);
    if (over) over_budget.insert(job.name);
    started.push_back(job.name);
    changed.notify_all();
    if (over) return false;
    while (!open && !job.stop()) changed.wait_for(lock, 2ms);
    if (job.stop()) {
      stopped.insert(job.name);
      return false;
    }
    lock.unlock();
    test::WriteFile(job.dest + "/TEXT.TXT", job.name);
    FileStatus st;
    StatNoFollow(job.dest + "/TEXT.TXT", &st);
    (*job.placed)["TEXT.TXT"] = st;
    if (tool_fails) *job.tool_failed = true;
    lock.lock();
    finished.insert(job.name);
    changed.notify_all();
    return true;
  }

  // As new, for the next case of a table.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    open = false;
    reported = {};
    tool_fails = false;
    started.clear();
    stopped.clear();
    over_budget.clear();
    finished.clear();
  }

  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }

  // Waits until `n` jobs have started.
  bool AwaitStarted(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return started.size() >= n; });
  }

  // Waits until the job of `name` has placed its file: no longer queued, so a take waits
  // for it rather than doing it again.
  bool AwaitFinished(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return finished.count(name) > 0; });
  }
};

class ExtractAheadTest : public ::testing::Test {
 protected:
  ExtractAheadTest() {
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
      dir_.Write(name, std::string("archive ") + name);
    }
  }

  std::unique_ptr<ExtractAhead> Workers(int workers) {
    return std::make_unique<ExtractAhead>(
        workers, dir_.path(), [this](const Extractors::Job& job) { return jobs_.Run(job); },
        nullptr);
  }
  std::string Path(const std::string& name) const { return dir_ / name; }
  bool Queue(ExtractAhead& ahead, const std::string& name) { return ahead.Queue(zip_, Path(name)); }
  std::optional<AheadResult> Take(ExtractAhead& ahead, const std::string& name) {
    FileStatus st;
    Fd file = OpenRegular(Path(name), &st);
    return ahead.Take(zip_, Path(name), file);
  }
  // The folders of ours left in the work directory: the workers' one, while they live.
  std::vector<std::string> Left() const { return dir_.List(); }

  const ArchiveKind& zip_ = *ArchiveKindFor("ZIP");
  test::ScratchDir dir_;
  FakeJobs jobs_;
};

TEST_F(ExtractAheadTest, ATakenResultIsTheJobsFilesAndTheWindowHoldsFourJobsPerWorker) {
  auto ahead = Workers(1);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) EXPECT_TRUE(Queue(*ahead, name));
  EXPECT_FALSE(Queue(*ahead, "E.ZIP"));  // full: asked again later
  jobs_.Open();
  ASSERT_TRUE(jobs_.AwaitFinished(Path("A.ZIP")));  // a job still queued is done at its turn
  std::optional<AheadResult> a = Take(*ahead, "A.ZIP");
  ASSERT_TRUE(a);
  EXPECT_EQ(test::ReadFile(a->folder + "/TEXT.TXT"), Path("A.ZIP"));
  EXPECT_EQ(a->placed.count("TEXT.TXT"), 1u);
  ahead->Release(a->folder);
  EXPECT_TRUE(Queue(*ahead, "E.ZIP"));  // a taken job makes room
}

// Taking a later archive drops the jobs before it: a running one is stopped, a queued one
// never starts, and neither can be taken afterwards.
TEST_F(ExtractAheadTest, ATakeDropsTheJobsBeforeIt) {
  auto ahead = Workers(1);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) ASSERT_TRUE(Queue(*ahead, name));
  ASSERT_TRUE(jobs_.AwaitStarted(1));  // A runs, B and C wait
  std::thread open_soon([&] {
    std::this_thread::sleep_for(50ms);
    jobs_.Open();
  });
  std::optional<AheadResult> c = Take(*ahead, "C.ZIP");
  open_soon.join();
  // C was still queued behind the single worker: done at its turn instead.
  EXPECT_FALSE(c);
  EXPECT_FALSE(Take(*ahead, "A.ZIP"));
  ahead.reset();
  std::lock_guard<std::mutex> lock(jobs_.mutex);
  EXPECT_EQ(jobs_.started, std::vector<std::string>{Path("A.ZIP")});
  EXPECT_EQ(jobs_.stopped, std::set<std::string>{Path("A.ZIP")});
}

// A job not next in turn that would take the folders ahead over their budget, in bytes or
// in files, stops, to be done again at its turn; the one next in turn keeps only its own
// limit.
TEST_F(ExtractAheadTest, AJobOverTheSharedBudgetIsDoneAgainAtItsTurn) {
  const struct {
    const char* what;
    TreeSize reported;
  } cases[] = {
      {"bytes", {(1ULL << 30) + 1, 1}},
      {"files", {1, 50'001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    jobs_.Reset();
    jobs_.reported = c.reported;
    auto ahead = Workers(2);
    ASSERT_TRUE(Queue(*ahead, "A.ZIP"));
    ASSERT_TRUE(Queue(*ahead, "B.ZIP"));
    ASSERT_TRUE(jobs_.AwaitStarted(2));
    jobs_.Open();
    EXPECT_TRUE(Take(*ahead, "A.ZIP"));
    EXPECT_FALSE(Take(*ahead, "B.ZIP"));
    std::lock_guard<std::mutex> lock(jobs_.mutex);
    EXPECT_EQ(jobs_.over_budget, std::set<std::string>{Path("B.ZIP")});
  }
}

// A job whose tool failed may have failed for want of room the other jobs took: it is done
// again at its turn, where its failure is the run's.
TEST_F(ExtractAheadTest, AJobWhoseToolFailedIsDoneAgainAtItsTurn) {
  jobs_.tool_fails = true;
  auto ahead = Workers(1);
  jobs_.Open();
  ASSERT_TRUE(Queue(*ahead, "A.ZIP"));
  ASSERT_TRUE(jobs_.AwaitFinished(Path("A.ZIP")));
  EXPECT_FALSE(Take(*ahead, "A.ZIP"));
}

// Letting go stops the running jobs, forgets the queued and finished ones and leaves their
// folders removed by the time it returns; later jobs are taken as before.
TEST_F(ExtractAheadTest, LettingGoFreesEverythingTheJobsHeld) {
  auto ahead = Workers(2);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) ASSERT_TRUE(Queue(*ahead, name));
  ASSERT_TRUE(jobs_.AwaitStarted(2));
  EXPECT_TRUE(ahead->DropAll());
  ASSERT_EQ(Left().size(), 6u);  // the five archives and the workers' folder
  for (const std::string& name : Left()) {
    if (name.ends_with(".ZIP")) continue;
    EXPECT_EQ(dir_.List(name), std::vector<std::string>{}) << name;
  }
  EXPECT_FALSE(Take(*ahead, "A.ZIP"));
  EXPECT_FALSE(Take(*ahead, "C.ZIP"));
  EXPECT_FALSE(ahead->DropAll());  // nothing left to let go of
  jobs_.Open();
  ASSERT_TRUE(Queue(*ahead, "D.ZIP"));
  ASSERT_TRUE(jobs_.AwaitFinished(Path("D.ZIP")));
  EXPECT_TRUE(Take(*ahead, "D.ZIP"));
  std::lock_guard<std::mutex> lock(jobs_.mutex);
  EXPECT_EQ(jobs_.stopped, (std::set<std::string>{Path("A.ZIP"), Path("B.ZIP")}));
}

// A result counts only for the very file it was made from: an archive changed after its
// job, or replaced by another file under its name, is extracted again at its turn.
TEST_F(ExtractAheadTest, AResultOfAFileThatChangedSinceIsNotTaken) {
  const struct {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"appended to", [](const std::string& p) { test::WriteFile(p, "archive, then more"); }},
      {"replaced",
       [](const std::string& p) {
         test::WriteFile(p + ".new", "archive A.ZIP");
         std::rename((p + ".new").c_str(), p.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(Path("A.ZIP"), "archive A.ZIP");
    auto ahead = Workers(1);
    jobs_.Open();
    ASSERT_TRUE(Queue(*ahead, "A.ZIP"));
    ASSERT_TRUE(jobs_.AwaitFinished(Path("A.ZIP")));
    c.change(Path("A.ZIP"));
    EXPECT_FALSE(Take(*ahead, "A.ZIP"));
    jobs_.finished.clear();
  }
}

// Ending with jobs still running stops them, waits for them and leaves no folder of ours.
TEST_F(ExtractAheadTest, EndingWithJobsRunningStopsThemAndLeavesNoFolder) {
  const std::vector<std::string> before = Left();
  auto ahead = Workers(3);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) ASSERT_TRUE(Queue(*ahead, name));
  ASSERT_TRUE(jobs_.AwaitStarted(3));
  EXPECT_EQ(Left().size(), before.size() + 1);  // the workers' folder
  EXPECT_FALSE(ahead->End());
  ahead.reset();
  EXPECT_EQ(Left(), before);
  std::lock_guard<std::mutex> lock(jobs_.mutex);
  EXPECT_EQ(jobs_.stopped.size(), 3u);
  EXPECT_EQ(jobs_.started.size(), 3u);  // D never started
}

}  // namespace
}  // namespace vz
