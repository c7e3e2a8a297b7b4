// One lock guards the queue; the tools run outside it. A job's result counts only for the
// file it was made from, and a job that was stopped, ran over the shared budget, met a tool
// failure (which a disk the jobs share running full may have caused) or failed in any
// unforeseen way is simply done again at its turn, so what the run shows never depends on
// how far the workers got.
#include "tools/ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "os/descriptors.h"
#include "os/files.h"
#include "os/keyboard.h"
#include "os/process.h"
#include "tools/stage.h"

namespace vz {

namespace {

// Jobs queued, running or waiting for their turn, per worker.
constexpr size_t kWindowPerWorker = 4;
// What the folders of jobs not yet at their turn may hold in all, in bytes and in files
// (each file held is a name in memory, and an inode on the disk), and at most this share of
// the room the work directory's disk had when the workers began; the job whose turn is next
// is bound only by the limits every extraction has.
constexpr TreeSize kAheadBudget = {1ULL << 30, 50'000};
constexpr std::uint64_t kAheadShareOfRoom = 4;  // one part in this
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// The file as a job saw it: a result counts only for the very same unchanged file.
std::optional<FileStamp> StampOf(const Fd& file) {
  FileStatus st;
  if (!file.valid() || !file.Stat(&st) || st.type != FileStatus::Type::kRegular) {
    return std::nullopt;
  }
  return st.Stamp();
}

}  // namespace

struct ExtractAhead::Task {
  const ArchiveKind* kind;
  std::string archive;
  enum class State { kQueued, kRunning, kDone, kRedo } state = State::kQueued;
  std::string folder;  // made by the worker that runs it
  std::optional<FileStamp> stamp;
  std::vector<Notice> notices;
  std::string why;
  PlacedFiles placed;
  TreeSize held;       // in its folder, or in its tool's folder while it runs
  bool taken = false;  // its turn came while it ran: Take waits for it
  std::atomic<bool> cancel{false};
};

ExtractAhead::ExtractAhead(int workers, const std::string& work_dir, Work work,
                           std::function<bool()> stop_requested)
    : window_(static_cast<size_t>(workers) * kWindowPerWorker),
      budget_(kAheadBudget),
      work_(std::move(work)),
      stop_requested_(std::move(stop_requested)) {
  if (std::optional<Room> room = RoomOn(work_dir)) {
    budget_.bytes = std::min(budget_.bytes, room->bytes / kAheadShareOfRoom);
    budget_.files = std::min(budget_.files, room->files / kAheadShareOfRoom);
  }
  // One folder of ours in the work directory, the jobs' folders inside it: the commands
  // that list the work directory see one name more, not one per job.
  std::string err;
  try {
    root_ = MakeStagingDir(work_dir, &err).value_or("");
  } catch (const FatalError&) {
    // No room for it: every extraction waits for its turn.
  }
  if (root_.empty()) return;
  // Signals stay with the main thread, whose check points act on them. The system may give
  // fewer threads than asked; none at all leaves every extraction to its turn.
  {
    AllSignalsBlocked blocked;
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
    }
  }
  if (threads_.empty()) {
    RemoveTree(root_);
    root_.clear();
  }
}

std::optional<FatalError> ExtractAhead::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
    for (const auto& task : tasks_) task->cancel = true;
    for (const auto& task : dropped_) task->cancel = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  int err = 0;
  std::string root = std::move(root_);
  root_.clear();
  if (root.empty() || RemoveTree(root, &err)) return std::nullopt;
  return FatalError{ErrnoWording(err), "removing the folder " + root};
}

namespace {

// Folders are removed outside the lock: a worker or the main thread waiting for it should
// not wait for a walk of the disk too.
void RemoveAll(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) RemoveTree(folder);
}

}  // namespace

bool ExtractAhead::Queue(const ArchiveKind& kind, std::string archive) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (root_.empty() || tasks_.size() + dropped_.size() >= window_) return false;
    auto task = std::make_shared<Task>();
    task->kind = &kind;
    task->archive = std::move(archive);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_one();
  return true;
}

std::optional<AheadResult> ExtractAhead::Take(const ArchiveKind& kind, const std::string& archive,
                                              const Fd& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = tasks_.begin();
  while (it != tasks_.end() && ((*it)->kind != &kind || (*it)->archive != archive)) ++it;
  if (it == tasks_.end()) return std::nullopt;
  std::shared_ptr<Task> task = *it;
  std::vector<std::string> doomed;
  while (tasks_.front() != task) {
    Drop(tasks_.front(), &doomed);
    tasks_.pop_front();
  }
  tasks_.pop_front();
  task->taken = true;
  bool wanted = task->state != Task::State::kQueued;  // a queued one is quicker done now
  while (wanted && task->state == Task::State::kRunning) {
    if (stop_requested_ && stop_requested_()) {
      Drop(task, &doomed);
      wanted = false;
      break;
    }
    done_.wait_for(lock, kWaitSlice);
  }
  lock.unlock();
  RemoveAll(doomed);
  if (!wanted) return std::nullopt;
  if (task->state == Task::State::kDone && task->stamp && StampOf(file) == task->stamp) {
    return AheadResult{task->folder, std::move(task->placed), std::move(task->notices),
                       std::move(task->why)};
  }
  if (!task->folder.empty()) RemoveTree(task->folder);
  return std::nullopt;
}

bool ExtractAhead::DropAll() {
  std::vector<std::string> doomed;
  std::unique_lock<std::mutex> lock(mutex_);
  bool held = !dropped_.empty() || std::any_of(tasks_.begin(), tasks_.end(), [](const auto& t) {
    return t->state != Task::State::kQueued;
  });
  for (const auto& task : tasks_) Drop(task, &doomed);
  tasks_.clear();
  while (!dropped_.empty() && !(stop_requested_ && stop_requested_())) {
    done_.wait_for(lock, kWaitSlice);
  }
  lock.unlock();
  RemoveAll(doomed);
  return held;
}

// Making and removing a folder per archive costs the run more than the move of its files:
// a released folder serves the next job, emptied first by the worker that takes it.
void ExtractAhead::Release(std::string folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  spare_folders_.push_back(std::move(folder));
}

std::optional<std::string> ExtractAhead::FolderForTask(std::string* err) {
  std::optional<std::string> spare;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_folders_.empty()) {
      spare = std::move(spare_folders_.back());
      spare_folders_.pop_back();
    }
  }
  FileId id;
  if (spare && IsRealDirectory(*spare, &id) && EmptyTree(*spare)) return spare;
  if (spare) RemoveTree(*spare);
  return MakeStagingDir(root_, err);
}

// Called with the lock held, for a task no longer in the queue; its folder, if it is done,
// goes to `doomed`, for removal once the lock is released.
void ExtractAhead::Drop(const std::shared_ptr<Task>& task, std::vector<std::string>* doomed) {
  task->cancel = true;
  if (task->state == Task::State::kRunning) {
    dropped_.push_back(task);
  } else if (!task->folder.empty()) {
    doomed->push_back(task->folder);
  }
}

void ExtractAhead::WorkerLoop() {
  std::string stage;  // this worker's staging folder, in root_, kept from job to job
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<Task> task;
    queued_.wait(lock, [&] {
      if (finishing_) return true;
      for (const auto& t : tasks_) {
        if (t->state == Task::State::kQueued) {
          task = t;
          return true;
        }
      }
      return false;
    });
    if (finishing_) return;
    task->state = Task::State::kRunning;
    lock.unlock();
    RunTask(*task, &stage);
    lock.lock();
    // Out of the dropped ones only once its folder is gone: DropAll waits for that.
    if (std::find(dropped_.begin(), dropped_.end(), task) != dropped_.end()) {
      if (!task->folder.empty()) {
        lock.unlock();
        RemoveTree(task->folder);
        lock.lock();
      }
      std::erase(dropped_, task);
    }
    done_.notify_all();
  }
}

// Sets the task's state to done or to be done again at its turn.
void ExtractAhead::RunTask(Task& task, std::string* stage) {
  bool stopped = false;
  bool redo = true;
  TreeSize held;
  try {
    std::string err;
    std::optional<std::string> folder = FolderForTask(&err);
    if (folder) task.folder = *folder;
    FileStatus st;
    Fd file = OpenRegular(task.archive, &st);
    task.stamp = StampOf(file);
    if (folder && task.stamp) {
      auto stop = [&] {
        stopped = stopped || task.cancel || (stop_requested_ && stop_requested_());
        return stopped;
      };
      auto over = [&](const TreeSize& size) {
        stopped = stopped || OverBudget(task, size);
        return stopped;
      };
      bool tool_failed = false;
      work_({*task.kind, file, task.archive, stage, root_, task.folder, stop, over, &task.notices,
             &task.why, &task.placed, &tool_failed});
      redo = stopped || tool_failed || StampOf(file) != task.stamp;
      held.files = task.placed.size();
      for (const auto& [name, status] : task.placed) held.bytes += status.disk_bytes;
    }
  } catch (...) {
    redo = true;
  }
  // A tool quicker than the looks at its folder may have finished over the budget.
  if (!redo && OverBudget(task, held)) redo = true;
  // A job to be done again holds nothing until its turn.
  if (redo && !task.folder.empty()) EmptyTree(task.folder);
  std::lock_guard<std::mutex> lock(mutex_);
  if (redo) task.held = {};
  task.state = redo ? Task::State::kRedo : Task::State::kDone;
}

// A job that is not next in turn stops (to be done again at its turn) when the folders of
// the jobs ahead would hold too much in all; the next one, or one whose turn has come while
// it runs, keeps to the limit of each.
bool ExtractAhead::OverBudget(Task& task, const TreeSize& stage) {
  std::lock_guard<std::mutex> lock(mutex_);
  task.held = stage;
  if (task.taken || (!tasks_.empty() && tasks_.front().get() == &task)) return false;
  TreeSize total;
  for (const auto& t : tasks_) {
    total.bytes += t->held.bytes;
    total.files += t->held.files;
  }
  return total.bytes > budget_.bytes || total.files > budget_.files;
}

// A worker holds a few descriptors at a time (the archive, its folders, the tool's pidfd),
// and the run must keep the ones it needs itself: with few to spare, fewer workers.
int WorkerCount(int requested) {
  constexpr long kRunDescriptors = 32, kPerWorker = 8;
  long limit = DescriptorLimit();
  long spare = limit == 0 ? kMaxJobs : (limit - kRunDescriptors) / kPerWorker;
  long wanted = requested > 0 ? requested : UsableCpus();
  return static_cast<int>(std::clamp<long>(std::min(wanted, spare), 1, kMaxJobs));
}

}  // namespace vz
