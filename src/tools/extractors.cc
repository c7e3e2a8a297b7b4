// The adapter table and the one way every extraction goes: a private staging folder, the tool
// fenced in and time-limited there, then only plain files moved up, flat, and the rest removed.
#include "tools/extractors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "archive/arc.h"
#include "archive/arj.h"
#include "archive/hyp.h"
#include "archive/lzh.h"
#include "archive/zip.h"
#include "archive/zoo.h"
#include "os/console.h"
#include "os/files.h"
#include "tools/ahead.h"
#include "tools/member_check.h"
#include "tools/stage.h"

namespace vz {

// One extractor: how to find it, whether it may run unfenced, how to call it.
struct ExtractorTool {
  const char* program;
  const char* package;
  bool safe_unconfined;  // withstands hostile archives by itself (measured)
  bool needs_signature;  // reads any format it recognises: hand it only the kind it stands for
  // An exit status from which on the tool has met damaged data and may have written it
  // anyway (measured: unzip 2, lhasa and nomarch 1); 0 where the status says nothing.
  int damaged_status;
  // The arguments after the program; the archive is named kInputFdPath.
  std::vector<std::string> (*args)(const std::string& archive);
  // Where our listing shows a member whose name would leave the folder, which the tool may
  // not withstand: the argument that names one member to extract, in place of all of them;
  // nullptr for a tool that is given the whole archive whatever its names.
  std::string (*one_member)(std::string_view stored) = nullptr;
};

namespace {

// A member above kMaxMemberBytes is cut off by the child's file size limit (the tool dies
// by SIGXFSZ, so the entry ends unsuccessful) and a file of that size is never taken.
// Many members just under the size limit are bounded too: the staging folder is measured
// while the tool runs and the tool is stopped when the folder grows beyond this.
constexpr std::uint64_t kMaxStageBytes = 1ULL << 30;
constexpr auto kStageCheckInterval = std::chrono::milliseconds(250);
// A tool that met a full disk says so in its own way, or not at all, and may leave a member
// cut short: after every tool, a disk left with less than this is taken as full.
constexpr Room kLeastRoom = {1ULL << 20, 16};

// The exit status with which a program that never ran ends: the dynamic loader's when it
// cannot load the program's libraries (as under a low memory limit), the shell's convention.
constexpr int kCouldNotRun = 127;

// A signal the run's own limits raise: the size limit, the time limit (SIGXCPU, then SIGKILL
// at the hard limit a second later).
bool LimitSignal(int signal) { return signal == SIGXFSZ || signal == SIGXCPU || signal == SIGKILL; }

// How a tool's run failed, in the operator's words.
std::string ToolFailure(const std::string& program, const ProcessResult& r,
                        std::chrono::seconds limit) {
  std::string ran_past =
      "the tool " + program + " ran past --tool-seconds (" + std::to_string(limit.count()) + " s)";
  switch (r.end) {
    case ProcessResult::End::kExited:
      return program + " failed (exit " + std::to_string(r.code) + ")";
    case ProcessResult::End::kSignaled:
      if (r.code == SIGXFSZ) return "larger than the size limit";
      if (r.code == SIGXCPU) return ran_past;
      return program + " was killed by " + SignalName(r.code);
    case ProcessResult::End::kTimedOut:
      return ran_past;
    case ProcessResult::End::kStopped:
      return "larger than the size limit";
    case ProcessResult::End::kNotFound:
      return program + " is not installed";
    case ProcessResult::End::kNotStarted:
      return program + " could not be started";
  }
  return program + " failed";
}

// Variables through which an operator's settings would change what a tool does or where.
const std::vector<std::string> kDroppedEnvironment = {"UNZIP", "UNZIPOPT", "ARJ_SW"};

// -P with a dummy password: an encrypted member is skipped, never prompted for.
const ExtractorTool kUnzip{"unzip", "unzip", true, false, 2, [](const std::string& a) {
                             return std::vector<std::string>{"-j", "-o", "-qq", "-P", "x", a};
                           }};
// -hy reads "ANSI codepage" archives; -+ ignores ARJ_SW. A name without an extension gets
// ".arj" added: the trailing dot says it has none. arj spins on a member named "..\..\X"
// until the time limit, so such an archive is extracted member by member, each named by a
// pattern of its stored name: a separator, a wildcard, or a first character that would make
// it a switch or a list file, matches as "?".
const ExtractorTool kArj{
    "arj",
    "arj",
    false,
    false,
    2,
    [](const std::string& a) {
      return std::vector<std::string>{"e", "-y", "-hy", "-+", a + "."};
    },
    [](std::string_view stored) {
      std::string pattern(stored);
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        char& c = pattern[i];
        if (c == '\\' || c == '/' || c == '*' || c == '?' || (i == 0 && (c == '-' || c == '!'))) {
          c = '?';
        }
      }
      return pattern;
    }};
// Called by this name: `lha` may be another program that decodes some methods wrongly.
const ExtractorTool kLhasa{
    "lhasa", "lhasa", true,
    false,   1,       [](const std::string& a) {
                             return std::vector<std::string>{"-xqi", a}; }};
const ExtractorTool kNomarch{
    "nomarch", "nomarch", true,
    false,     1,         [](const std::string& a) {
                               return std::vector<std::string>{"-U", a}; }};
// -nr: an archive inside the archive stays one file, as every other kind leaves it.
// Its status says nothing: it exits 1 having written right data from old headers that
// carry no checksum.
const ExtractorTool kUnar{"unar", "unar", false, true, 0, [](const std::string& a) {
                            return std::vector<std::string>{"-q", "-f", "-D", "-nr", "-o", ".", a};
                          }};

bool IsZip(std::string_view h) { return h.substr(0, 4) == std::string_view("PK\3\4", 4); }
bool IsArj(std::string_view h) { return h.substr(0, 2) == "\x60\xEA"; }
bool IsLzh(std::string_view h) { return h.size() >= 7 && h.substr(2, 2) == "-l" && h[6] == '-'; }
bool IsArc(std::string_view h) { return h.size() >= 2 && h[0] == 0x1A && h[1] >= 1 && h[1] <= 11; }
bool IsZoo(std::string_view h) { return h.size() >= 24 && h.substr(20, 4) == "\xDC\xA7\xC4\xFD"; }

constexpr ArchiveKind kArchiveKinds[] = {
    {"ZIP", "PKUNZIP", ZipReader, IsZip, &kUnzip, nullptr, nullptr},
    {"ARJ", "ARJ E", ArjReader, IsArj, &kArj, nullptr, nullptr},
    {"LZH", "LZH E", LzhReader, IsLzh, &kLhasa, &kUnar, nullptr},
    {"ARC", "PKUNPAK -R", ArcReader, IsArc, &kNomarch, nullptr, nullptr},
    {"PAK", "PAK E", PakReader, IsArc, &kNomarch, &kUnar, ArcFilesIntact},
    {"HYP", "HYPER -X", HypReader, nullptr, nullptr, nullptr, nullptr},
    {"ZOO", "ZOO E", ZooReader, IsZoo, &kUnar, nullptr, ZooFilesIntact},
};

bool NoRoomLeft(const std::string& stage) {
  std::optional<Room> room = RoomOn(stage);
  return room && (room->bytes < kLeastRoom.bytes || room->files < kLeastRoom.files);
}

std::string Head(const Fd& archive) {
  char buffer[32];
  long n = archive.ReadAt(0, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::span<const ArchiveKind> ArchiverTable() { return kArchiveKinds; }

const ArchiveKind* ArchiveKindFor(std::string_view extension) {
  for (const ArchiveKind& kind : kArchiveKinds) {
    if (kind.extension == extension) return &kind;
  }
  return nullptr;
}

Extractors::Extractors(std::function<void(std::string_view)> notice,
                       std::chrono::seconds tool_limit)
    : notice_(std::move(notice)), tool_limit_(tool_limit), confinement_(ProbeConfinement()) {}

Extractors::~Extractors() { EndAhead(); }  // what stays was told by the run's own EndAhead

void Extractors::StartOver(const ArchiveKind* kind) {
  listed_.reset();
  last_kind_ = kind;
  why_.clear();
  tool_placed_ = 0;
  only_undecodable_ = false;
  foreign_ = false;
}

Extractors::Extracted Extractors::Extract(const ArchiveKind& kind, const std::string& archive,
                                          const std::string& work_dir,
                                          const std::function<bool()>& stop_requested,
                                          const std::string& display) {
  // The name comes from the listing: it reaches the notices without its control bytes.
  const std::string shown = WithoutControls(display.empty() ? archive : display);
  StartOver(&kind);
  Extracted extracted;
  int err = 0;
  FileStatus st;
  Fd file = OpenRegular(archive, &st, &err);
  if (!file.valid()) {
    why_ = err == ENOENT ? "no such file in DiskDir" : "not a regular file";
    extracted.missing = err == ENOENT;
    if (kind.first == nullptr) {
      NoticeOnce({"read" + archive, std::string(kind.extension) + ": cannot read " + shown + ": " +
                                        std::strerror(err)});
    }
    return extracted;
  }
  // Read for the public listing: a second name may be another user's private file.
  if (IsPrivateHardLink(st)) {
    why_ = kHardLinkedReason;
    return extracted;
  }
  if (ReadsItself(kind)) {
    extracted.catalog = Read(kind, std::move(file), st.size, shown);
    extracted.any = !extracted.catalog->empty();
    return extracted;
  }
  foreign_ = kind.signature != nullptr && !kind.signature(Head(file));
  // What the tool writes is checked against our reader's listing, which also says why a
  // search found nothing, as for an archive our reader extracts.
  std::optional<MemberCatalog> listed = Listing(kind, file);
  if (listed) listed_ = Listed{listed->status(), listed->empty(), listed->listed()};
  // A tool's work, here or in a worker ahead, may take long.
  if (before_tool_) before_tool_();
  auto take = [&](const PlacedFiles& placed) {
    for (const auto& [name, status] : placed) extracted.placed.push_back(name);
    // In the archive's order, as our reader lists it, where it does.
    if (listed) {
      std::map<std::string_view, std::size_t> order;
      for (const ArchiveMember& m : listed->members()) order.try_emplace(m.placed, order.size());
      auto at = [&](const std::string& name) {
        auto it = order.find(name);
        return it == order.end() ? order.size() : it->second;
      };
      std::stable_sort(extracted.placed.begin(), extracted.placed.end(),
                       [&](const std::string& a, const std::string& b) { return at(a) < at(b); });
    }
    tool_placed_ = static_cast<int>(placed.size());
    extracted.any = tool_placed_ > 0;
  };
  if (ahead_) {
    if (std::optional<AheadResult> ready = ahead_->Take(kind, archive, file)) {
      for (const Notice& n : ready->notices) NoticeOnce(n);
      if (!ready->why.empty()) why_ = ready->why;
      PlacedFiles arrived;
      MovePlaced(ready->folder, ready->placed, work_dir, &arrived);
      ahead_->Release(ready->folder);
      take(arrived);
      return extracted;
    }
  }
  std::vector<Notice> notices;
  std::string why;
  PlacedFiles placed;
  bool tool_failed = false;
  Job job{kind,
          file,
          shown,
          &stage_,
          work_dir,
          work_dir,
          stop_requested,
          nullptr,
          &notices,
          &why,
          &placed,
          &tool_failed,
          listed ? &*listed : nullptr};
  ExtractInto(job);
  // The tool may have failed for want of the room the work ahead held: once it has let go
  // of everything, the extraction is done once more, as with no work ahead.
  if (tool_failed && ahead_ && ahead_->DropAll()) {
    notices.clear();
    why.clear();
    placed.clear();
    ExtractInto(job);
  }
  for (const Notice& n : notices) NoticeOnce(n);
  if (!why.empty()) why_ = why;
  take(placed);
  return extracted;
}

std::function<bool(std::string_view name)> Extractors::KeptNames() const {
  if (!may_ask_ || keep_others_ == 0) return may_ask_;
  return [may_ask = may_ask_, others = keep_others_](std::string_view name) mutable {
    if (may_ask(name)) return true;
    if (others == 0) return false;
    --others;
    return true;
  };
}

MemberCatalog Extractors::Read(const ArchiveKind& kind, Fd file, std::uint64_t size,
                               const std::string& display) {
  MemberCatalog catalog(kind.reader(), KeptArchive(std::move(file), size), kMaxMemberBytes,
                        KeptNames(), first_wins_);
  if (catalog.undecodable()) {
    NoticeOnce({"undecodable" + display, std::string(kind.extension) + ": " + display +
                                             " holds compressed members, which are not supported"});
    catalog.DropUndecodable();
    only_undecodable_ = catalog.empty();
  }
  listed_ = Listed{catalog.status(), catalog.empty(), catalog.listed()};
  return catalog;
}

// Our readers decode at the entry's turn, and only what the run reads: nothing to start early.
bool Extractors::QueueAhead(const ArchiveKind& kind, const std::string& archive,
                            const std::string& work_dir,
                            const std::function<bool()>& stop_requested) {
  if (workers_ <= 1) return false;
  if (ReadsItself(kind)) return true;
  if (!ahead_) {
    ahead_ = std::make_unique<ExtractAhead>(
        workers_, work_dir, [this](const Job& job) { return ExtractInto(job); }, stop_requested);
  }
  return ahead_->Queue(kind, archive);
}

bool Extractors::DropAhead() { return ahead_ && ahead_->DropAll(); }

std::optional<FatalError> Extractors::EndAhead() {
  std::optional<FatalError> failed;
  if (ahead_) failed = ahead_->End();
  ahead_.reset();
  int err = 0;
  if (!stage_.empty() && !RemoveTree(stage_, &err) && !failed) {
    failed = FatalError{ErrnoWording(err), "removing the folder " + stage_};
  }
  stage_.clear();
  return failed;
}

std::optional<MemberCatalog> Extractors::Listing(const ArchiveKind& kind, const Fd& archive) const {
  if (kind.reader == nullptr) return std::nullopt;
  Fd own = archive.Duplicate();
  if (!own.valid()) FailIfExhausted(errno, "reading an archive's member list");
  if (!own.valid()) return std::nullopt;
  MemberCatalog listed(kind.reader(), KeptArchive(std::move(own)), kMaxMemberBytes, KeptNames(),
                       first_wins_);
  if (listed.listed() == 0) return std::nullopt;
  return listed;
}

bool Extractors::ExtractInto(const Job& job) {
  if (job.kind.first == nullptr) return false;
  std::optional<MemberCatalog> own;
  const MemberCatalog* listed = job.listed;
  if (listed == nullptr && (own = Listing(job.kind, job.archive))) listed = &*own;
  ToolOutcome first = TryTool(*job.kind.first, job, listed);
  if (first == ToolOutcome::kPlaced) return true;
  if (first == ToolOutcome::kRejected || job.kind.fallback == nullptr || (job.stop && job.stop())) {
    return false;
  }
  return TryTool(*job.kind.fallback, job, listed) == ToolOutcome::kPlaced;
}

Extractors::ToolOutcome Extractors::TryTool(const ExtractorTool& tool, const Job& job,
                                            const MemberCatalog* listed) {
  if (!Usable(job.kind, tool, job.notices)) return ToolOutcome::kWroteNothing;
  if (tool.needs_signature && !job.kind.signature(Head(job.archive))) {
    return ToolOutcome::kWroteNothing;
  }
  // A member whose name would leave the folder is never given to a tool that may not
  // withstand it: the others are named one by one, and with none wanted it is not run.
  std::vector<std::string> names;
  if (listed != nullptr && listed->leaves_folder() && tool.one_member != nullptr) {
    for (const ArchiveMember& m : listed->members()) {
      if (!LeavesFolder(m.name)) names.push_back(tool.one_member(m.name));
    }
    if (names.empty()) return ToolOutcome::kWroteNothing;
  }
  std::string err;
  FileId id;
  if (!job.stage->empty() && !IsRealDirectory(*job.stage, &id)) job.stage->clear();
  if (job.stage->empty()) {
    std::optional<std::string> made = MakeStagingDir(job.stage_parent, &err);
    if (!made) {
      job.notices->push_back({"stage", err});
      return ToolOutcome::kWroteNothing;
    }
    *job.stage = *made;
  }
  const std::string stage = *job.stage;
  // Whatever cannot be emptied is not used again: the next tool gets a new folder. False
  // when the folder stays.
  auto leave_empty = [&] {
    if (EmptyTree(stage)) return true;
    job.stage->clear();
    return RemoveTree(stage);
  };
  bool ran = false, wrote = false;
  int placed = 0;
  try {
    ProcessResult result = RunTool(tool, stage, names, job);
    // With --tools, a tool killed by a signal that neither the run nor a limit of its sent
    // (a crash that comes and goes) is run once more before its failure counts.
    if (use_tools_ && result.end == ProcessResult::End::kSignaled && !LimitSignal(result.code) &&
        !(job.stop && job.stop()) && EmptyTree(stage)) {
      result = RunTool(tool, stage, names, job);
    }
    ran = Judge(tool, result, job);
    if (NoRoomLeft(stage)) FailErrno(ENOSPC, "extracting " + job.name);
    if (listed != nullptr) {
      // Whatever the tool's status, a file it wrote counts when it is a member our reader
      // listed, with that member's size and CRC; the fallback may try where none did.
      int rejected = 0;
      placed =
          MoveListedMembers(stage, *listed, ran, job.dest, kMaxMemberBytes, job.placed, &rejected);
      if (placed > 0) {
        job.why->clear();
      } else if (rejected > 0) {
        *job.why = "the matching member is damaged";
      }
    } else {
      if (ran && job.kind.intact != nullptr) ran = job.kind.intact(job.archive, stage);
      placed = ran ? MoveFilesFlat(stage, job.dest, kMaxMemberBytes, job.placed) : 0;
      wrote = placed > 0 || (!ran && SizeOfTree(stage).bytes > 0);
    }
  } catch (const FatalError&) {
    leave_empty();
    throw;
  }
  if (!leave_empty()) job.notices->push_back({"remove", "Cannot remove the folder " + stage});
  if (placed > 0) return ToolOutcome::kPlaced;
  return wrote ? ToolOutcome::kRejected : ToolOutcome::kWroteNothing;
}

bool Extractors::Usable(const ArchiveKind& kind, const ExtractorTool& tool,
                        std::vector<Notice>* notices) {
  if (!tool.safe_unconfined && confinement_ == Confinement::kNone) {
    notices->push_back(
        {"confinement",
         "Neither Landlock nor bwrap is available: arj and unar are not run unconfined "
         "(install the Debian package bubblewrap)"});
    return false;
  }
  if (ProgramPath(tool.program)) return true;
  std::string label(kind.extension);
  notices->push_back({label + tool.program, label + ": " + tool.program +
                                                " is not installed (install the Debian package " +
                                                tool.package + ")"});
  return false;
}

// Runs the tool on the archive in `stage`: on every member, or on those `names` name.
ProcessResult Extractors::RunTool(const ExtractorTool& tool, const std::string& stage,
                                  const std::vector<std::string>& names, const Job& job) {
  ProcessSpec spec;
  spec.argv = tool.args(kInputFdPath);
  spec.argv.insert(spec.argv.end(), names.begin(), names.end());
  spec.input_fd = job.archive.get();
  spec.argv.insert(spec.argv.begin(), *ProgramPath(tool.program));
  spec.dir = stage;
  spec.confinement = confinement_;
  spec.writable_dir = stage;
  spec.max_file_bytes = kMaxMemberBytes;
  spec.time_limit = tool_limit_;
  spec.drop_env = kDroppedEnvironment;
  spec.keeper = &keeper_;
  auto next_check = std::chrono::steady_clock::now() + kStageCheckInterval;
  auto stop_or_full = [&] {
    if (job.stop && job.stop()) return true;
    if (std::chrono::steady_clock::now() < next_check) return false;
    next_check = std::chrono::steady_clock::now() + kStageCheckInterval;
    TreeSize size = SizeOfTree(stage);
    return size.bytes > kMaxStageBytes || (job.over && job.over(size));
  };
  ProcessResult result = RunProcess(spec, stop_or_full);
  // An installed tool that cannot start (or dies before it runs) is the machine's fault,
  // as memory the run itself cannot get is: no entry is to be told unsuccessful for it.
  if (result.end == ProcessResult::End::kNotStarted ||
      (result.end == ProcessResult::End::kExited && result.code == kCouldNotRun)) {
    throw FatalError{result.error.empty()
                         ? "Cannot run " + std::string(tool.program)
                         : "Cannot run " + std::string(tool.program) + " (" + result.error + ")",
                     "extracting " + job.name};
  }
  return result;
}

// True when the tool ran to its own end without reporting damaged data. Success is not
// proven by the status (some exit 0 having written nothing): the files it left decide. A
// tool killed by a signal, at the time limit or for filling the disk has failed, and so has
// one that reported damage: what it wrote is discarded, so a damaged member never becomes
// a description, unless our reader listed the member and the file has its CRC.
bool Extractors::Judge(const ExtractorTool& tool, const ProcessResult& result, const Job& job) {
  bool ok = result.end == ProcessResult::End::kExited &&
            (tool.damaged_status == 0 || result.code < tool.damaged_status);
  if (!ok) *job.why = ToolFailure(tool.program, result, tool_limit_);
  // A limit of ours ended it: run again, it would only run into the limit again.
  bool by_itself = result.end == ProcessResult::End::kExited ||
                   (result.end == ProcessResult::End::kSignaled && !LimitSignal(result.code));
  if (!ok && by_itself && job.tool_failed != nullptr) *job.tool_failed = true;
  return ok;
}

// A run asks for the same few tools once per archive, and each search of PATH costs a stat
// per directory; where the tools live does not change while the run lasts. Workers ask too.
std::optional<std::string> Extractors::ProgramPath(const char* program) {
  std::lock_guard<std::mutex> lock(programs_mutex_);
  auto [it, fresh] = programs_.try_emplace(program);
  if (fresh) it->second = FindOnPath(program, DefaultSearchPath());
  return it->second;
}

namespace {

// "not an ARJ archive", "not a ZIP archive": the article goes by how the kind's name is
// spoken (ARJ, ARC and L-Z-H begin with a vowel's sound; ZIP, PAK, HYP and ZOO do not).
std::string NotThisKind(std::string_view kind) {
  constexpr std::string_view kSpokenWithAn[] = {"ARJ", "ARC", "LZH"};
  bool an = std::find(std::begin(kSpokenWithAn), std::end(kSpokenWithAn), kind) !=
            std::end(kSpokenWithAn);
  return std::string(an ? "not an " : "not a ") + std::string(kind) + " archive";
}

}  // namespace

std::string Extractors::WhyNothing(const std::string& passed_over) const {
  std::string kind(last_kind_ != nullptr ? last_kind_->extension : "");
  if (!listed_ && tool_placed_ == 0 && foreign_) return NotThisKind(kind);
  if (!why_.empty() || last_kind_ == nullptr) return why_;
  auto no_match = [](std::uint64_t members) {
    return "no member matches the patterns (" + std::to_string(members) + " member" +
           (members == 1 ? ")" : "s)");
  };
  if (!listed_) {
    if (!passed_over.empty()) return passed_over;
    if (tool_placed_ > 0) return no_match(static_cast<std::uint64_t>(tool_placed_));
    return NotThisKind(kind);
  }
  if (listed_->status == ListStatus::kNotThisKind) return NotThisKind(kind);
  if (only_undecodable_) return kind + " with compressed members only";
  if (!passed_over.empty()) return passed_over;
  if (listed_->empty && listed_->status == ListStatus::kDamaged) return "damaged archive";
  return no_match(listed_->members);
}

void Extractors::NoticeOnce(const Notice& notice) {
  if (noticed_.insert(notice.key).second && notice_) notice_(notice.text);
}

}  // namespace vz
