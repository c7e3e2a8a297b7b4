// The archivers the listing's entries need do not exist here; each kind is carried out by a
// Debian extractor (or our own reader) behind one adapter table. Every run is fenced in and
// its output checked, because the archives come from strangers.
#ifndef VZ_ARCHIVE_EXTRACTORS_H_
#define VZ_ARCHIVE_EXTRACTORS_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "os/descriptors.h"
#include "os/process.h"

namespace vz {

struct ExtractorTool;

// One archive kind, one row: the listed extension that names it, the DOS command words that
// extract it, and its adapter (the tools in order, the signature a tool that reads any
// format is shown only for its own kind, the check of what a tool that cannot report
// damage wrote).
struct ArchiveKind {
  std::string_view extension;  // compared whole and case-sensitively
  std::string_view words;      // e.g. "PKUNZIP"
  bool (*signature)(std::string_view head);
  const ExtractorTool* first;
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
  explicit Extractors(std::function<void(std::string_view)> notice);
  // Extracts `archive` (host path of a regular file, not a link) flat into `work_dir` (host
  // path of the run's work directory, which is also the current directory). The archive is
  // opened once and every step reads that open file. Returns true when at least one regular
  // file was placed in work_dir.
  bool Extract(const ArchiveKind& kind, const std::string& archive, const std::string& work_dir,
               const std::function<bool()>& stop_requested);

 private:
  // What one tool's run came to: files placed, nothing written (a fallback may try), or
  // files written and thrown away because the tool failed (a fallback would only guess).
  enum class ToolOutcome { kPlaced, kWroteNothing, kRejected };

  bool Usable(const ArchiveKind& kind, const ExtractorTool& tool);
  const std::optional<std::string>& ProgramPath(const char* program);
  ToolOutcome TryTool(const ArchiveKind& kind, const ExtractorTool& tool, const Fd& archive,
                      const std::string& name, const std::string& work_dir,
                      const std::function<bool()>& stop_requested);
  bool RunTool(const ExtractorTool& tool, const Fd& archive, const std::string& stage,
               const std::function<bool()>& stop_requested);
  bool ReadHyp(const Fd& archive, const std::string& name, const std::string& stage);
  void NoticeOnce(const std::string& key, const std::string& text);

  std::function<void(std::string_view)> notice_;
  Confinement confinement_;
  std::set<std::string> noticed_;
  std::map<std::string, std::optional<std::string>> programs_;  // PATH lookups, by name
};

}  // namespace vz

#endif  // VZ_ARCHIVE_EXTRACTORS_H_
