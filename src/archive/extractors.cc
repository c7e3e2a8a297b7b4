// The adapter table and the one way every extraction goes: a private staging folder, the tool
// fenced in and time-limited there, then only plain files moved up, flat, and the rest removed.
#include "archive/extractors.h"

#include <chrono>
#include <cstring>

#include "archive/hyp.h"
#include "archive/member_check.h"
#include "archive/stage.h"

namespace vz {

// One extractor: how to find it, whether it may run unfenced, how to call it.
struct ExtractorTool {
  const char* program;  // nullptr: our own HYP reader, in-process
  const char* package;
  bool safe_unconfined;  // withstands hostile archives by itself (measured)
  bool needs_signature;  // reads any format it recognises: hand it only the kind it stands for
  // An exit status from which on the tool has met damaged data and may have written it
  // anyway (measured: unzip 2, lhasa and nomarch 1); 0 where the status says nothing.
  int damaged_status;
  // The arguments after the program; the archive is named kInputFdPath.
  std::vector<std::string> (*args)(const std::string& archive);
};

namespace {

// A member above this size is cut off by the child's file size limit (the tool dies by
// SIGXFSZ, so the entry ends unsuccessful) and a file of this size is never taken: a
// floppy-era archive holds nothing near it, while a few KB of zeros can expand to any size.
constexpr std::uint64_t kMaxFileBytes = 256ULL << 20;
// Many members just under the size limit are bounded too: the staging folder is measured
// while the tool runs and the tool is stopped when the folder grows beyond this.
constexpr std::uint64_t kMaxStageBytes = 1ULL << 30;
constexpr auto kStageCheckInterval = std::chrono::milliseconds(250);

// Variables through which an operator's settings would change what a tool does or where.
const std::vector<std::string> kDroppedEnvironment = {"UNZIP", "UNZIPOPT", "ARJ_SW"};

// -P with a dummy password: an encrypted member is skipped, never prompted for.
const ExtractorTool kUnzip{"unzip", "unzip", true, false, 2, [](const std::string& a) {
                             return std::vector<std::string>{"-j", "-o", "-qq", "-P", "x", a};
                           }};
// -hy reads "ANSI codepage" archives; -+ ignores ARJ_SW. A name without an extension gets
// ".arj" added: the trailing dot says it has none.
const ExtractorTool kArj{"arj", "arj", false, false, 2, [](const std::string& a) {
                           return std::vector<std::string>{"e", "-y", "-hy", "-+", a + "."};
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
const ExtractorTool kHypReader{nullptr, "", true, false, 0, nullptr};

bool IsZip(std::string_view h) { return h.substr(0, 4) == std::string_view("PK\3\4", 4); }
bool IsArj(std::string_view h) { return h.substr(0, 2) == "\x60\xEA"; }
bool IsLzh(std::string_view h) { return h.size() >= 7 && h.substr(2, 2) == "-l" && h[6] == '-'; }
bool IsArc(std::string_view h) { return h.size() >= 2 && h[0] == 0x1A && h[1] >= 1 && h[1] <= 11; }
bool IsZoo(std::string_view h) { return h.size() >= 24 && h.substr(20, 4) == "\xDC\xA7\xC4\xFD"; }

constexpr ArchiveKind kArchiveKinds[] = {
    {"ZIP", "PKUNZIP", IsZip, &kUnzip, nullptr, nullptr},
    {"ARJ", "ARJ E", IsArj, &kArj, nullptr, nullptr},
    {"LZH", "LZH E", IsLzh, &kLhasa, &kUnar, nullptr},
    {"ARC", "PKUNPAK -R", IsArc, &kNomarch, nullptr, nullptr},
    {"PAK", "PAK E", IsArc, &kNomarch, &kUnar, ArcFilesIntact},
    {"HYP", "HYPER -X", nullptr, &kHypReader, nullptr, nullptr},
    {"ZOO", "ZOO E", IsZoo, &kUnar, nullptr, ZooFilesIntact},
};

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

Extractors::Extractors(std::function<void(std::string_view)> notice)
    : notice_(std::move(notice)), confinement_(ProbeConfinement()) {}

bool Extractors::Extract(const ArchiveKind& kind, const std::string& archive,
                         const std::string& work_dir, const std::function<bool()>& stop_requested) {
  int err = 0;
  FileStatus st;
  Fd file = OpenRegular(archive, &st, &err);
  if (!file.valid()) {
    if (kind.first->program == nullptr) {
      NoticeOnce("hyp-read" + archive, "HYP: cannot read " + archive + ": " + std::strerror(err));
    }
    return false;
  }
  ToolOutcome first = TryTool(kind, *kind.first, file, archive, work_dir, stop_requested);
  if (first == ToolOutcome::kPlaced) return true;
  if (first == ToolOutcome::kRejected || kind.fallback == nullptr ||
      (stop_requested && stop_requested())) {
    return false;
  }
  return TryTool(kind, *kind.fallback, file, archive, work_dir, stop_requested) ==
         ToolOutcome::kPlaced;
}

Extractors::ToolOutcome Extractors::TryTool(const ArchiveKind& kind, const ExtractorTool& tool,
                                            const Fd& archive, const std::string& name,
                                            const std::string& work_dir,
                                            const std::function<bool()>& stop_requested) {
  if (!Usable(kind, tool)) return ToolOutcome::kWroteNothing;
  if (tool.needs_signature && !kind.signature(Head(archive))) {
    return ToolOutcome::kWroteNothing;
  }
  std::string err;
  std::optional<std::string> stage = MakeStagingDir(work_dir, &err);
  if (!stage) {
    NoticeOnce("stage", err);
    return ToolOutcome::kWroteNothing;
  }
  bool ran = tool.program != nullptr ? RunTool(tool, archive, *stage, stop_requested)
                                     : ReadHyp(archive, name, *stage);
  if (ran && kind.intact != nullptr) ran = kind.intact(archive, *stage);
  int placed = ran ? MoveFilesFlat(*stage, work_dir, kMaxFileBytes) : 0;
  bool wrote = placed > 0 || (!ran && TreeBytes(*stage) > 0);
  if (!RemoveTree(*stage)) NoticeOnce("remove", "Cannot remove the folder " + *stage);
  if (placed > 0) return ToolOutcome::kPlaced;
  return wrote ? ToolOutcome::kRejected : ToolOutcome::kWroteNothing;
}

bool Extractors::Usable(const ArchiveKind& kind, const ExtractorTool& tool) {
  if (tool.program == nullptr) return true;
  if (!tool.safe_unconfined && confinement_ == Confinement::kNone) {
    NoticeOnce("confinement",
               "Neither Landlock nor bwrap is available: arj and unar are not run unconfined "
               "(install the Debian package bubblewrap)");
    return false;
  }
  if (ProgramPath(tool.program)) return true;
  std::string label(kind.extension);
  NoticeOnce(label + tool.program, label + ": " + tool.program +
                                       " is not installed (install the Debian package " +
                                       tool.package + ")");
  return false;
}

// True when the tool ran to its own end without reporting damaged data. Success is not
// proven by the status (some exit 0 having written nothing): the files it left decide. A
// tool killed by a signal, at the time limit or for filling the disk has failed, and so has
// one that reported damage: what it wrote is discarded, so a damaged member never becomes
// a description.
bool Extractors::RunTool(const ExtractorTool& tool, const Fd& archive, const std::string& stage,
                         const std::function<bool()>& stop_requested) {
  ProcessSpec spec;
  spec.argv = tool.args(kInputFdPath);
  spec.input_fd = archive.get();
  spec.argv.insert(spec.argv.begin(), *ProgramPath(tool.program));
  spec.dir = stage;
  spec.confinement = confinement_;
  spec.writable_dir = stage;
  spec.max_file_bytes = kMaxFileBytes;
  spec.drop_env = kDroppedEnvironment;
  auto next_check = std::chrono::steady_clock::now() + kStageCheckInterval;
  auto stop_or_full = [&] {
    if (stop_requested && stop_requested()) return true;
    if (std::chrono::steady_clock::now() < next_check) return false;
    next_check = std::chrono::steady_clock::now() + kStageCheckInterval;
    return TreeBytes(stage) > kMaxStageBytes;
  };
  ProcessResult result = RunProcess(spec, stop_or_full);
  if (result.end == ProcessResult::End::kNotStarted) {
    NoticeOnce(std::string("start") + tool.program,
               std::string(tool.program) + " could not be started: " + result.error);
  }
  return result.end == ProcessResult::End::kExited &&
         (tool.damaged_status == 0 || result.code < tool.damaged_status);
}

// A run asks for the same few tools once per archive, and each search of PATH costs a stat
// per directory; where the tools live does not change while the run lasts.
const std::optional<std::string>& Extractors::ProgramPath(const char* program) {
  auto [it, fresh] = programs_.try_emplace(program);
  if (fresh) it->second = FindOnPath(program, DefaultSearchPath());
  return it->second;
}

bool Extractors::ReadHyp(const Fd& archive, const std::string& name, const std::string& stage) {
  HypReport report;
  std::string err;
  bool read = ExtractHyp(archive, stage, &report, &err);
  if (!read) NoticeOnce("hyp-read" + name, "HYP: " + err);
  if (report.compressed > 0) {
    NoticeOnce("hyp-compressed" + name,
               "HYP: " + name + " holds compressed members, which are not supported");
  }
  return read;
}

void Extractors::NoticeOnce(const std::string& key, const std::string& text) {
  if (noticed_.insert(key).second && notice_) notice_(text);
}

}  // namespace vz
