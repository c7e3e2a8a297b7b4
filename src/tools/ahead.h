// Extractions run ahead of their turn on worker threads, each into a folder of its own in
// the work directory, and handed over in listing order when their entry's turn comes: the
// run sees the same files and the same notices at the same moment, only sooner.
#ifndef VZ_TOOLS_AHEAD_H_
#define VZ_TOOLS_AHEAD_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/fatal.h"
#include "tools/extractors.h"
#include "tools/stage.h"

namespace vz {

// What a worker extracted, waiting in `folder` (plain files only) for its turn, and the
// notices the extraction would have given.
struct AheadResult {
  std::string folder;
  PlacedFiles placed;
  std::vector<Notice> notices;
  std::string why;  // why it gave nothing, where a tool failed
};

// The most extractions that may run at once (--jobs).
inline constexpr int kMaxJobs = 64;

// The number of extractions that may run at once: `requested`, or when 0 the number of
// CPUs the run may use, in either case as far as the descriptor limit leaves room (at most
// kMaxJobs).
int WorkerCount(int requested);

class ExtractAhead {
 public:
  using Work = std::function<bool(const Extractors::Job&)>;

  // `work_dir`: absolute host path of the work directory, where the folders are made.
  // `stop_requested` is polled by the workers as by every extraction.
  ExtractAhead(int workers, const std::string& work_dir, Work work,
               std::function<bool()> stop_requested);
  // Kills every tool still running, ends the workers, removes every folder of ours.
  ~ExtractAhead() { End(); }
  ExtractAhead(const ExtractAhead&) = delete;
  ExtractAhead& operator=(const ExtractAhead&) = delete;

  // Queues the extraction of `archive` (absolute) after those queued before; false when
  // the window is full.
  bool Queue(const ArchiveKind& kind, std::string archive);
  // At the turn of `archive`: the first queued extraction of it, waited for if it is still
  // running, when it read the very file `file` now is, unchanged; every job queued before it is
  // dropped. nullopt when there is none to use (extract it now, as without workers).
  std::optional<AheadResult> Take(const ArchiveKind& kind, const std::string& archive,
                                  const Fd& file);
  // The folder of a result taken, once its files are moved out: kept for a later job.
  void Release(std::string folder);
  // Drops every job, waits for the running ones to stop and removes their folders, so that
  // whatever they held is free again; the workers stay for jobs queued later. False when
  // no job had started. Never throws.
  bool DropAll();
  // What the destructor does, saying what could not be removed: never throws, and may come
  // more than once.
  std::optional<FatalError> End();

 private:
  struct Task;

  void WorkerLoop();
  void RunTask(Task& task, std::string* stage);
  bool OverBudget(Task& task, const TreeSize& stage);
  void Drop(const std::shared_ptr<Task>& task, std::vector<std::string>* doomed);
  std::optional<std::string> FolderForTask(std::string* err);

  const size_t window_;
  TreeSize budget_;   // what the folders of the jobs not next in turn may hold in all
  std::string root_;  // our folder in the work directory; empty if it could not be made
  Work work_;
  std::function<bool()> stop_requested_;
  std::mutex mutex_;
  std::condition_variable queued_;              // workers wait for a job
  std::condition_variable done_;                // the main thread waits for a job's end
  std::deque<std::shared_ptr<Task>> tasks_;     // in listing order
  std::vector<std::shared_ptr<Task>> dropped_;  // still running, no longer wanted
  std::vector<std::string> spare_folders_;      // released, to be emptied and used again
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vz

#endif  // VZ_TOOLS_AHEAD_H_
