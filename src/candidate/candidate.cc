// The two ways to a candidate text, chosen by the entry's extension. Every outside step is a
// DOS command line handed to the gateway, always worded the same, so a recorded run shows
// the same lines.
#include "candidate/candidate.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "dos/dos_path.h"
#include "listing/diz.h"
#include "listing/source_comment.h"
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

// The author files and the patterns in the archive the work directory shows now; `path` names
// the archives inside the listed one it lies in ("" for the listed one, else ending in `/`).
// nullopt when none gave a text; `no_text` is the last file a pattern brought that gave no
// line by --tidy. The first test also finds a description file the archive itself held.
// After that, a line that copied nothing left the work directory as the last test saw it,
// and a failed test would only read the directory again to fail the same way.
std::optional<CandidateOutcome> SearchTexts(const ListingEntry& entry, const AcquireContext& run,
                                            const std::string& path, std::string* no_text) {
  for (std::string_view name : kAuthorFileNames) {
    if (!run.diz) break;
    // One that gives no line passes the turn to the next of its name, a deeper one.
    do {
      if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
      std::string found;
      run.ready_lines = ReadAuthorLines(run, name, &found);
      if (!run.ready_lines.empty()) {
        run.source = path + found;
        run.from_author = true;
        return CandidateOutcome::kReady;
      }
    } while (run.gateway.PromoteNext(name));
  }
  bool tested = false;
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
      std::string name = path + (copied ? run.gateway.CopiedName() : run.desc_file_name);
      if (taken == Taken::kText) {
        run.source = std::move(name);
        return CandidateOutcome::kReady;
      }
      *no_text = std::move(name);
    }
    tested = true;
  }
  return std::nullopt;
}

// The first bytes of a file of the work directory, up to `n`; false when there is none.
bool ReadHead(const AcquireContext& run, const std::string& name, std::size_t n,
              std::string* head) {
  InputFile file;
  if (!run.gateway.OpenFile(name, &file, false)) return false;
  head->clear();
  for (std::string_view bytes = file.Available(); !bytes.empty() && head->size() < n;
       bytes = file.Available()) {
    bytes = bytes.substr(0, std::min<std::size_t>(n - head->size(), file.size() - head->size()));
    if (bytes.empty()) break;
    head->append(bytes);
    file.Advance(bytes.size());
  }
  return true;
}

// Takes `text` as the entry's text, as the builder reads a description file: with --tidy its
// lines now; false when they are none.
bool TakeText(const AcquireContext& run, std::string text, const std::string& display) {
  if (run.tidy) {
    TidyLines lines(run.desc_lines);
    lines.Feed(text);
    run.ready_lines = lines.Finish();
    return !run.ready_lines.empty();
  }
  auto held = std::make_shared<const std::string>(std::move(text));
  run.desc.Close();
  run.desc.OpenHeld(held, *held, display);
  return true;
}

// The texts by other names in the archive the work directory shows now.
std::optional<CandidateOutcome> SearchOtherNames(const AcquireContext& run,
                                                 const std::vector<std::string>& members,
                                                 const std::string& path) {
  std::string head;
  for (std::string_view item : kOtherTextNames) {
    if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
    for (const std::string& name : members) {
      if (!OtherTextNameMatches(item, name) || !ReadHead(run, name, kTidyReadBytes, &head) ||
          !IsText(head)) {
        continue;
      }
      // Without --tidy the builder reads the member itself, as it reads a copy.
      if (run.tidy ? TakeText(run, std::move(head), name)
                   : run.gateway.OpenFile(name, &run.desc, false).has_value()) {
        run.source = path + name;
        return CandidateOutcome::kReady;
      }
    }
  }
  return std::nullopt;
}

// A source file's opening comment found on the way, kept until every text has been looked for.
struct Comment {
  std::string text;
  std::string from;  // the source file, behind the inner archives it lies in
};

// The first source file of the archive shown now whose first comment has letters enough.
void FindComment(const AcquireContext& run, const std::vector<std::string>& members,
                 const std::string& path, Comment* comment) {
  std::string head;
  for (const std::string& name : members) {
    if (!comment->text.empty()) return;
    std::optional<CommentMarks> marks = SourceMarks(name);
    if (!marks || !ReadHead(run, name, kSourceReadBytes, &head)) continue;
    std::string text = OpeningComment(head, *marks);
    if (CountLetters(text) < kMinCommentLetters) continue;
    *comment = {std::move(text), path + name};
  }
}

// --deep, once the author files and the patterns found nothing in the listed archive: its
// texts by other names, then the archives inside it, depth-first in member order (each
// searched whole, its own inner archives with it, before the next), then the first source
// file's opening comment met on that way. The levels are an explicit stack; the gateway keeps
// the bounds of depth, bytes and counts.
std::optional<CandidateOutcome> SearchDeeper(const ListingEntry& entry, const AcquireContext& run,
                                             std::string* no_text) {
  struct Level {
    std::vector<std::string> members;
    std::size_t next = 0;
    std::string path;
  };
  Comment comment;
  std::vector<Level> levels;
  // However the search ends, the listed archive's members are the work directory's again,
  // so the next entry's DELF sees all that is left.
  struct Unwind {
    const AcquireContext& run;
    std::size_t entered = 0;
    ~Unwind() {
      for (; entered > 0; --entered) run.gateway.LeaveArchive();
    }
  } unwind{run};
  levels.push_back({run.gateway.MemberOrder(), 0, ""});
  if (std::optional<CandidateOutcome> found = SearchOtherNames(run, levels[0].members, "")) {
    return found;
  }
  FindComment(run, levels[0].members, "", &comment);
  while (!levels.empty()) {
    if (run.check_key() == kEscape) return CandidateOutcome::kAborted;
    Level& level = levels.back();
    if (level.next == level.members.size()) {
      levels.pop_back();
      if (!levels.empty()) {
        run.gateway.LeaveArchive();
        --unwind.entered;
      }
      continue;
    }
    std::string name = level.members[level.next++];
    std::string path = level.path + name + "/";
    // What an outer search left under the description file's name is no text of the inner.
    if (!run.gateway.KnownAbsent(run.desc_file_name)) {
      run.desc.Close();
      run.gateway.RunCommand("DELF " + run.desc_file_name);
    }
    if (!run.gateway.EnterArchive(name)) continue;
    ++unwind.entered;
    if (std::optional<CandidateOutcome> found = SearchTexts(entry, run, path, no_text)) {
      return found;
    }
    std::vector<std::string> members = run.gateway.MemberOrder();
    if (std::optional<CandidateOutcome> found = SearchOtherNames(run, members, path)) {
      return found;
    }
    FindComment(run, members, path, &comment);
    levels.push_back({std::move(members), 0, std::move(path)});
  }
  if (!comment.text.empty() && TakeText(run, comment.text, comment.from)) {
    run.source = "the opening comment of " + comment.from;
    return CandidateOutcome::kReady;
  }
  return std::nullopt;
}

CandidateOutcome Search(const ListingEntry& entry, const AcquireContext& run) {
  std::string no_text;  // the last file a pattern brought that gave no line by --tidy
  if (std::optional<CandidateOutcome> found = SearchTexts(entry, run, "", &no_text)) {
    return *found;
  }
  if (run.deep) {
    if (std::optional<CandidateOutcome> found = SearchDeeper(entry, run, &no_text)) return *found;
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

bool OtherTextNameMatches(std::string_view item, std::string_view name) {
  if (item == "*.") return !name.empty() && name.find('.') == std::string_view::npos;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto same = [&](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
  };
  // Every item has one star, at its start or its end.
  if (item.starts_with('*')) {
    std::string_view tail = item.substr(1);
    return name.size() >= tail.size() && same(name.substr(name.size() - tail.size()), tail);
  }
  std::string_view lead = item.substr(0, item.size() - 1);
  return name.size() >= lead.size() && same(name.substr(0, lead.size()), lead);
}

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
