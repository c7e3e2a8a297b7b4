// The two ways to a candidate text, chosen by the entry's extension. Every outside step is a
// DOS command line handed to the gateway, always worded the same, so a recorded run shows
// the same lines.
#include "candidate/candidate.h"

#include <algorithm>
#include <cerrno>

#include "dos/dos_path.h"
#include "listing/diz.h"
#include "listing/tidy.h"
#include "os/descriptors.h"
#include "os/keyboard.h"

namespace vz {

namespace {

constexpr std::string_view kUnpExtension = "UNP";

bool OpenDescription(const AcquireContext& run) {
  return run.gateway.OpenFile(run.desc_file_name, &run.desc, false).has_value();
}

// Feeds the open file to `lines` (DizLines or TidyLines) as far as they want it, never past
// the size the file had when opened, and returns the lines they give.
template <typename Lines>
std::vector<std::string> ReadLines(InputFile& file, Lines lines) {
  for (unsigned long long left = file.size(); left > 0;) {
    std::string_view bytes = file.Available();
    if (bytes.empty()) break;
    bytes = bytes.substr(0, static_cast<size_t>(std::min<unsigned long long>(left, bytes.size())));
    left -= bytes.size();
    file.Advance(bytes.size());
    if (!lines.Feed(bytes)) break;
  }
  return lines.Finish();
}

enum class Taken { kNone, kText, kNoText };

// Opens the description file; with --tidy, also makes its lines and closes it again, and a
// file that gives none is kNoText.
Taken TakeDescription(const AcquireContext& run) {
  if (!OpenDescription(run)) return Taken::kNone;
  if (!run.tidy) return Taken::kText;
  run.ready_lines = ReadLines(run.desc, TidyLines(run.desc_lines));
  run.desc.Close();
  return run.ready_lines.empty() ? Taken::kNoText : Taken::kText;
}

// The previous entry's text is closed and deleted before the copy, so a missing UNP file is
// never described with another file's words.
CandidateOutcome CopyPath(const ListingEntry& entry, const AcquireContext& run) {
  run.console.Zone(run.console.ListedName(entry.file_name), "Examining... ");
  run.desc.Close();
  run.gateway.RunCommand("DELF " + run.desc_file_name);
  run.gateway.RunCommand("COPY " + DiskDirFromWorkDir(run.disk_dir) + entry.file_name + " " +
                         run.desc_file_name + " >NUL");
  // A stop ends a long copy early; what it left is no text to describe the entry with.
  if (run.stop_requested && run.stop_requested()) return CandidateOutcome::kAborted;
  Taken taken = TakeDescription(run);
  if (taken == Taken::kText) {
    run.source = "the file itself";
    return CandidateOutcome::kReady;
  }
  if (taken == Taken::kNoText) {
    run.source = "no text in the file itself";
  } else if (run.gateway.WhyNotCopied() == kHardLinkedReason) {
    run.source = kHardLinkedReason;
  } else {
    run.source = run.gateway.Exists(DiskDirFromWorkDir(run.disk_dir) + entry.file_name)
                     ? "not a regular file"
                     : "no such file in DiskDir";
  }
  run.console.Line("Unsuccessful");
  return CandidateOutcome::kNotFound;
}

// The lines of a regular file of that name (any case) in the work directory, and the name it
// has; no lines when there is no such file or it holds no visible character. The file is read
// only as far as its lines need; a link is not followed.
std::vector<std::string> ReadAuthorLines(const AcquireContext& run, std::string_view name,
                                         std::string* found) {
  InputFile file;
  std::optional<std::string> opened = run.gateway.OpenFile(name, &file, false);
  if (!opened) return {};
  *found = *opened;
  return ReadLines(file, DizLines(run.desc_lines));
}

// The first test also finds a description file the archive itself held. After that, a line
// that copied nothing left the work directory as the last test saw it, and a failed test
// would only read the directory again to fail the same way.
CandidateOutcome Search(const ListingEntry& entry, const AcquireContext& run) {
  for (std::string_view name : kAuthorFileNames) {
    if (!run.diz) break;
    // One that gives no line passes the turn to the next of its name, a deeper one.
    do {
      if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
      std::string found;
      run.ready_lines = ReadAuthorLines(run, name, &found);
      if (!run.ready_lines.empty()) {
        run.source = found;
        run.from_author = true;
        return CandidateOutcome::kReady;
      }
    } while (run.gateway.PromoteNext(name));
  }
  bool tested = false;
  std::string no_text;  // the last file a pattern brought that gave no line by --tidy
  for (std::string_view item : CandidatePatterns) {
    if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
    std::string pattern(item);
    if (pattern[0] == '!') pattern[0] = entry.file_name[0];
    bool copied = run.gateway.RunCommand("IF EXIST " + pattern + " COPY " + pattern + " " +
                                         run.desc_file_name + " >NUL");
    // Untested, the description file may be one the archive held, unless the reading the
    // test kept shows it is not there.
    bool untested = !tested && !run.gateway.KnownAbsent(run.desc_file_name);
    Taken taken = copied || untested ? TakeDescription(run) : Taken::kNone;
    if (taken != Taken::kNone) {
      std::string name = copied ? run.gateway.CopiedName() : run.desc_file_name;
      if (taken == Taken::kText) {
        run.source = std::move(name);
        return CandidateOutcome::kReady;
      }
      no_text = std::move(name);
    }
    tested = true;
  }
  // The end of the list is a check point too, as each pattern is.
  if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
  run.source = no_text.empty() ? run.gateway.WhyNothing() : "no text in " + no_text;
  if (run.source.empty()) run.source = "no member matches the patterns";
  run.console.Line("Unsuccessful");
  return CandidateOutcome::kNotFound;
}

CandidateOutcome ExtractionPath(const ListingEntry& entry, const std::string& command,
                                const AcquireContext& run) {
  run.console.Zone(run.console.ListedName(entry.file_name), "Extracting... ");
  run.desc.Close();
  run.gateway.RunCommand("DELF *.*");
  run.gateway.RunCommand(command);
  if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
  run.console.Text("Searching... ");
  return Search(entry, run);
}

}  // namespace

std::vector<Wildcard> SearchWildcards() {
  std::vector<Wildcard> wildcards;
  for (std::string_view item : CandidatePatterns) {
    std::string pattern(item);
    if (pattern[0] == '!') pattern[0] = '?';
    wildcards.emplace_back(pattern);
  }
  return wildcards;
}

bool IsSafeFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:*?") == std::string_view::npos;
}

std::string DiskDirFromWorkDir(std::string_view disk_dir) {
  bool absolute = !disk_dir.empty() && (disk_dir[0] == '\\' || disk_dir[0] == '/');
  bool drive = disk_dir.size() >= 2 && disk_dir[1] == ':';
  return absolute || drive ? std::string(disk_dir) : "..\\" + std::string(disk_dir);
}

std::optional<std::string> ExtractionCommand(const ListingEntry& entry, std::string_view disk_dir) {
  if (!IsSafeFileName(entry.file_name)) return std::nullopt;
  std::optional<std::string> prefix = ArchiverPrefix(entry.extension);
  if (!prefix) return std::nullopt;
  return *prefix + DiskDirFromWorkDir(disk_dir) + entry.file_name + " >NUL";
}

CandidateOutcome AcquireCandidate(const ListingEntry& entry, const AcquireContext& run) {
  run.ready_lines.clear();
  run.from_author = false;
  run.source.clear();
  if (!IsSafeFileName(entry.file_name)) return CandidateOutcome::kSkipped;
  if (entry.extension == kUnpExtension) return CopyPath(entry, run);
  std::optional<std::string> command = ExtractionCommand(entry, run.disk_dir);
  if (!command) return CandidateOutcome::kSkipped;
  return ExtractionPath(entry, *command, run);
}

}  // namespace vz
