// The archivers the listing's entries need do not exist here: each kind is read by our own
// reader, one row of one table, which decodes only the members the search asks for; a run
// with --tools goes to a Debian extractor behind the same row instead, fenced in and its
// output checked, because the archives come from strangers.
#ifndef VZ_TOOLS_EXTRACTORS_H_
#define VZ_TOOLS_EXTRACTORS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/catalog.h"
#include "archive/reader.h"
#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/process.h"
#include "tools/stage.h"

namespace vz {

struct ExtractorTool;
class ExtractAhead;

// A notice to the operator, with the key that gives it once per run.
struct Notice {
  std::string key;
  std::string text;
};

// One archive kind, one row: the listed extension that names it, the DOS command words that
// extract it, our reader of it, and the adapter of the Debian tools for the methods our reader
// does not decode (the tools in order, the signature a tool that reads any format is shown
// only for its own kind, the check of what a tool that cannot report damage wrote).
struct ArchiveKind {
  std::string_view extension;  // compared whole and case-sensitively
  std::string_view words;      // e.g. "PKUNZIP"
  const ArchiveReader& (*reader)();
  bool (*signature)(std::string_view head);
  const ExtractorTool* first;     // nullptr: no tool reads the kind
  const ExtractorTool* fallback;  // tried only when the first placed no file
  bool (*intact)(const Fd& archive, const std::string& stage);  // nullptr: reported
};

// Every kind, in the order the listing's extensions are tried.
std::span<const ArchiveKind> ArchiverTable();

// The kind a listed extension names; nullptr for none.
const ArchiveKind* ArchiveKindFor(std::string_view extension);

class Extractors {
 public:
  // `notice` receives one complete line of text (no line end) for a notice to the operator,
  // e.g. a missing extractor: once per run and kind, naming the Debian package to install.
  // A tool still running after `tool_limit` is stopped and has failed.
  explicit Extractors(std::function<void(std::string_view)> notice,
                      std::chrono::seconds tool_limit = std::chrono::seconds(kDefaultToolSeconds));
  ~Extractors();
  // What an extraction gives the work directory: the members our reader listed, each to be
  // decoded when it is read, or the names of the files a tool placed in the work directory
  // (in the archive's order where our reader lists it).
  struct Extracted {
    std::optional<MemberCatalog> catalog;
    std::vector<std::string> placed;
    bool any = false;      // at least one regular file is, or would be, placed
    bool missing = false;  // no file has the archive's name
  };
  // Extracts `archive` (host path of a regular file, not a link) flat into `work_dir` (the
  // host path of the run's work directory). The archive is opened once and every step reads
  // that open file. Our reader only lists the members, and starts no process. A kind read by
  // tools (with --tools) is extracted whole by the Debian tool into a staging folder and its
  // plain files moved into work_dir; what a worker extracted ahead from this very file is
  // taken instead of running the tool again.
  // `display` names the archive in notices as the operator knows it (the DiskDir as typed and
  // the name); empty: by `archive`.
  Extracted Extract(const ArchiveKind& kind, const std::string& archive,
                    const std::string& work_dir, const std::function<bool()>& stop_requested,
                    const std::string& display = {});

  // The names a search may ever ask for: a member listed under any other name is counted
  // and forgotten, so an archive of any number of members costs the memory of those a search
  // may ask for. Unset: every name.
  void SearchesOnly(std::function<bool(std::string_view name)> may_ask) {
    may_ask_ = std::move(may_ask);
  }

  // Beside those, the first `n` members of each archive listed under other names are kept
  // (--deep: any member may be an archive inside the archive).
  void KeepOthers(std::size_t n) { keep_others_ = n; }
  // The names a catalog of one archive keeps, by the two rules above: a new count for each.
  std::function<bool(std::string_view name)> KeptNames() const;

  // The names for which our readers place the least deep member, not the last (see
  // MemberCatalog): a group for each, or -1.
  void FirstWins(std::function<int(std::string_view name)> group) {
    first_wins_ = std::move(group);
  }
  const std::function<int(std::string_view name)>& first_wins() const { return first_wins_; }

  // Why the last extraction gave the search nothing, in words for the operator (e.g. "not a
  // ZIP archive", "unzip failed (exit 9)", "no member matches the patterns (4 members)");
  // `passed_over` is why the work directory passed over a member a test asked for.
  std::string WhyNothing(const std::string& passed_over) const;
  // The archive the last extraction command named does not exist.
  void NoteMissing() {
    StartOver(nullptr);
    why_ = "no such file in DiskDir";
  }

  // Every kind a Debian tool reads is extracted whole by it, not by our reader.
  void UseTools() { use_tools_ = true; }
  // Called before an extraction by a tool is done or waited for at an entry's turn, which may
  // take long.
  void BeforeTool(std::function<void()> before) { before_tool_ = std::move(before); }

  // From now on up to `workers` extractions may run at once (1: each at its turn only).
  // True when that is more than one.
  bool StartAhead(int workers) {
    workers_ = workers;
    return AheadStarted();
  }
  bool AheadStarted() const { return workers_ > 1; }
  // Whether our own reader reads the kind, at the entry's turn and on this thread.
  bool ReadsItself(const ArchiveKind& kind) const {
    return kind.reader != nullptr && (kind.first == nullptr || !use_tools_);
  }
  // An extraction that will be asked for later (`archive` absolute); a worker may start on
  // it now. False when the look-ahead is full or off: ask again later.
  bool QueueAhead(const ArchiveKind& kind, const std::string& archive, const std::string& work_dir,
                  const std::function<bool()>& stop_requested);
  // Drops every extraction started ahead and frees all it held (its folders, its tools'
  // descriptors and memory), keeping the workers for later ones; false when nothing was
  // held. Never throws.
  bool DropAhead();
  // Kills every tool still running ahead, ends the workers and removes every folder the
  // extractions keep: before the run removes the work directory, and on any other end.
  // Never throws: a folder that stays is returned as the failure it is.
  std::optional<FatalError> EndAhead();

  // One extraction wherever it runs: the tools into the staging folder `stage`, the plain
  // files flat into `dest`; the notices are collected, not given. Safe to call from several
  // threads at once, each with a staging folder of its own.
  struct Job {
    const ArchiveKind& kind;
    const Fd& archive;
    const std::string& name;  // the archive as an error report names it
    // Kept by the caller from one extraction to the next and emptied after each tool; made
    // in `stage_parent` while empty, and made anew after one that could not be emptied.
    std::string* stage;
    std::string stage_parent;
    std::string dest;
    std::function<bool()> stop;
    // Told the staging folder's size now and then (may be empty): true stops the tool, as
    // the size limit every extraction has does.
    std::function<bool(const TreeSize& stage)> over;
    std::vector<Notice>* notices;
    std::string* why;     // why it gave nothing, where a tool failed: for the operator
    PlacedFiles* placed;  // when given, receives what was placed in `dest`
    // When given, set when a tool failed by itself (its exit status or a signal, not a limit
    // of ours): a failure that a lack of room shared with other work may have caused.
    bool* tool_failed = nullptr;
    // Our reader's listing of the archive, when the caller has it; else the extraction
    // lists it itself. The files a tool writes are checked against it.
    const MemberCatalog* listed = nullptr;
  };
  bool ExtractInto(const Job& job);

 private:
  // What one tool's run came to: files placed, nothing written (a fallback may try), or
  // files written and thrown away because the tool failed (a fallback would only guess).
  enum class ToolOutcome { kPlaced, kWroteNothing, kRejected };

  bool Usable(const ArchiveKind& kind, const ExtractorTool& tool, std::vector<Notice>* notices);
  std::optional<std::string> ProgramPath(const char* program);
  ToolOutcome TryTool(const ExtractorTool& tool, const Job& job, const MemberCatalog* listed);
  ProcessResult RunTool(const ExtractorTool& tool, const std::string& stage,
                        const std::vector<std::string>& names, const Job& job);
  bool Judge(const ExtractorTool& tool, const ProcessResult& result, const Job& job);
  // Our reader's listing of an archive a tool extracts, the names a search may ask for
  // kept; nullopt where the kind has no reader or it lists no member (the tool's result is
  // then judged by itself).
  std::optional<MemberCatalog> Listing(const ArchiveKind& kind, const Fd& archive) const;
  // Lists the archive with the kind's reader; members of a method no decoder of ours knows
  // are absent. `size` is the file's, as its open saw it.
  MemberCatalog Read(const ArchiveKind& kind, Fd file, std::uint64_t size,
                     const std::string& display);
  // Forgets what the last extraction came to, before the next one (of `kind`, or none).
  void StartOver(const ArchiveKind* kind);
  void NoticeOnce(const Notice& notice);

  // Declared first, so that it ends last: after every tool is gone.
  ToolKeeper keeper_;
  std::function<void(std::string_view)> notice_;
  std::chrono::seconds tool_limit_;
  Confinement confinement_;
  std::set<std::string> noticed_;
  std::mutex programs_mutex_;
  std::map<std::string, std::optional<std::string>> programs_;  // PATH lookups, by name
  int workers_ = 1;
  bool use_tools_ = false;
  std::string stage_;  // the staging folder of the extractions done at their turn
  std::function<bool(std::string_view)> may_ask_;
  std::size_t keep_others_ = 0;
  std::function<void()> before_tool_;
  std::function<int(std::string_view)> first_wins_;
  // What our reader's member list of the last extraction came to, when it read one.
  struct Listed {
    ListStatus status;
    bool empty;
    std::uint64_t members;
  };
  std::optional<Listed> listed_;
  // The last extraction: its kind, why it failed where that is known before any search, and
  // how many files a tool placed.
  const ArchiveKind* last_kind_ = nullptr;
  std::string why_;
  int tool_placed_ = 0;
  bool only_undecodable_ = false;
  bool foreign_ = false;  // the archive does not begin as its kind does
  std::unique_ptr<ExtractAhead> ahead_;
};

}  // namespace vz

#endif  // VZ_TOOLS_EXTRACTORS_H_
