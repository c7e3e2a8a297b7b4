// Each command is one short function found through one table. The effects are those the
// run relies on (a copy is whole or absent, a wildcard delete stays in the work directory,
// regular files only, links never followed); messages are the short DOS ones and appear
// only on lines that do not end in " >NUL".
#include "dos/interpreter.h"

#include <algorithm>

#include "dos/ascii.h"
#include "dos/copy.h"
#include "dos/dos_path.h"
#include "dos/wildcard.h"
#include "os/descriptors.h"
#include "os/fatal.h"
#include "tools/extractors.h"

namespace vz {

namespace {

// One command's call: the text after its command words and whether the line ended in " >NUL".
struct Call {
  std::string_view arg;
  bool quiet = false;
};

constexpr std::string_view kQuietSuffix = " >NUL";

// True when `line` begins with the command `words` followed by a space or the end; `rest`
// is what follows that space.
bool TakeWords(std::string_view line, std::string_view words, std::string_view* rest) {
  if (line.size() < words.size() || !EqualsIgnoreAsciiCase(line.substr(0, words.size()), words)) {
    return false;
  }
  line.remove_prefix(words.size());
  if (!line.empty() && line[0] != ' ') return false;
  *rest = line.empty() ? line : line.substr(1);
  return true;
}

// A match is a file that opens without following a link and is regular as opened. COPY
// opens it again to read it, and checks that open file the same way.
bool OpensRegular(const std::string& path) {
  FileStatus st;
  return OpenRegularToLink(path, &st).valid();
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

// A name in the current directory itself, which every lookup would take as written: no
// folder part, no drive, no NUL, not "." or "..".
bool IsPlainName(std::string_view name) {
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return !name.empty() && name != "." && name != ".." && !drive &&
         name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

// A regular file of that name is in the directory now, as the reading `listing` shows it.
void Note(std::vector<DirEntry>* listing, std::string name) {
  auto at = std::lower_bound(listing->begin(), listing->end(), name,
                             [](const DirEntry& e, const std::string& n) { return e.name < n; });
  if (at != listing->end() && at->name == name) {
    at->regular = true;
    at->link = false;
  } else {
    listing->insert(at, DirEntry{std::move(name), true, false});
  }
}

// The members of the last extraction that a name or wildcard in the current directory (the
// work directory) names are decoded there now, and join the tests' shared reading.
void BringMatches(Shell& shell, const Wildcard& pattern) {
  std::vector<std::string> placed = shell.extractors->Bring(
      [&](std::string_view name) { return pattern.Matches(name); }, shell.stop_requested);
  if (placed.empty() || !shell.listing) return;
  for (std::string& name : placed) Note(&*shell.listing, std::move(name));
}

// Host paths of the regular files a DOS name or wildcard names, in name order. A wildcard
// in the current directory is matched against the reading the commands before it share;
// `listed` tells whether it was.
std::vector<std::string> RegularMatches(Shell& shell, std::string_view dos_pattern,
                                        bool* listed = nullptr) {
  if (listed != nullptr) *listed = false;
  if (IsPlainName(dos_pattern)) {
    const Wildcard pattern(dos_pattern);
    if (shell.extractors != nullptr) BringMatches(shell, pattern);
    if (shell.listing && pattern.HasWildcards()) {
      if (listed != nullptr) *listed = true;
      return MatchEntries(*shell.listing, pattern, EntryKind::kRegular);
    }
  }
  std::optional<DirAndName> split = SplitForPattern(dos_pattern, &shell.names);
  if (!split) return {};
  Wildcard pattern(split->name);
  if (!pattern.HasWildcards()) {
    std::optional<std::string> path = ResolveExisting(dos_pattern, &shell.names);
    if (path && OpensRegular(*path)) return {*path};
    return {};
  }
  if (split->dir == ".") {
    if (!shell.listing) {
      shell.listing = ReadDirectory(".");
      shell.listing_of_work_dir = false;
    }
    if (listed != nullptr) *listed = true;
    return MatchEntries(*shell.listing, pattern, EntryKind::kRegular);
  }
  std::vector<std::string> paths;
  for (const std::string& name : ListMatches(split->dir, pattern, EntryKind::kRegular)) {
    paths.push_back(JoinPath(split->dir, name));
  }
  return paths;
}

// The host path of a file about to be created or replaced. A plain name while the tests'
// reading of the current directory holds is found in that reading, as a lookup would find
// it there: the name itself, else the first that differs only in case, else as written.
std::optional<std::string> CreatePath(Shell& shell, std::string_view dos_name) {
  if (!shell.listing || !IsPlainName(dos_name)) return ResolveForCreate(dos_name, &shell.names);
  const DirEntry* like = nullptr;
  for (const DirEntry& e : *shell.listing) {
    if (e.name == dos_name) return e.name;
    if (like == nullptr && EqualsIgnoreAsciiCase(e.name, dos_name)) like = &e;
  }
  return like != nullptr ? like->name : std::string(dos_name);
}

// True when a lookup of `name` could find a member decoded into another file (equal to its
// name but for case): it must be placed before that lookup is made.
bool NamesLent(std::string_view name, const std::vector<std::string>& lent) {
  return std::any_of(lent.begin(), lent.end(),
                     [&](const std::string& l) { return EqualsIgnoreAsciiCase(l, name); });
}

// True when `line` sees the same whether the members in `lent` are placed under their own
// names or wait to be brought: a test or copy of a plain name brings what it names first, a
// wildcard delete forgets what it matches, and no other name can reach them. Any other line
// has them placed before it runs.
bool SeesLentAsPlaced(const ParsedCommand& parsed, const std::vector<std::string>& lent) {
  if (parsed.builtin == nullptr) return false;
  std::string_view arg = parsed.arg;
  if (parsed.words == "DELF") {
    return IsPlainName(arg) && (Wildcard(arg).HasWildcards() || !NamesLent(arg, lent));
  }
  if (parsed.words == "COPY") {
    size_t space = arg.rfind(' ');
    return space != std::string_view::npos && IsPlainName(arg.substr(0, space)) &&
           IsPlainName(arg.substr(space + 1)) && !NamesLent(arg.substr(space + 1), lent);
  }
  if (parsed.words == "IF EXIST") {
    size_t space = arg.find(' ');
    if (space == std::string_view::npos || !IsPlainName(arg.substr(0, space))) return false;
    std::optional<ParsedCommand> then = ParseCommand(arg.substr(space + 1));
    return then && SeesLentAsPlaced(*then, lent);
  }
  return false;
}

// `IF EXIST P COPY P D`, where the work directory holds no file P matches and one member of
// the last extraction waits under a name it matches: the member is decoded straight into D,
// and its own name stays to be brought when a later line asks for it, as though it had been
// placed and copied. nullopt when the line is not of that form; else what the line does.
std::optional<bool> CopyStraight(Shell& shell, std::string_view condition,
                                 const std::optional<ParsedCommand>& then) {
  if (shell.extractors == nullptr || !shell.listing || !shell.listing_of_work_dir) {
    return std::nullopt;
  }
  if (!then || then->words != "COPY") return std::nullopt;
  size_t space = then->arg.rfind(' ');
  if (space == std::string_view::npos || then->arg.substr(0, space) != condition ||
      !IsPlainName(condition) || !IsPlainName(then->arg.substr(space + 1))) {
    return std::nullopt;
  }
  Wildcard pattern(condition);
  std::string dest = *CreatePath(shell, then->arg.substr(space + 1));
  for (const DirEntry& e : *shell.listing) {
    if (pattern.Matches(e.name) || (e.name == dest && (!e.regular || e.link))) return std::nullopt;
  }
  std::optional<std::string> member = shell.extractors->DecodeSoleInto(
      [&](std::string_view name) { return pattern.Matches(name); },
      [&](std::string_view name) { return !EqualsIgnoreAsciiCase(name, dest); }, dest,
      shell.stop_requested);
  if (!member) return std::nullopt;
  if (member->empty()) return false;  // the member was damaged: nothing exists to copy
  shell.not_copied.clear();
  shell.copied = *member;
  Note(&*shell.listing, std::move(dest));
  return true;
}

bool Say(Shell& shell, const Call& call, std::string_view message) {
  if (!call.quiet) shell.console.Line(message);
  return false;
}

bool InWorkDirectory(const Shell& shell, const std::string& host_dir) {
  FileId id;
  return shell.work_dir != FileId{} && StatId(host_dir, &id) && id == shell.work_dir;
}

bool Md(Shell& shell, const Call& call) {
  std::optional<std::string> path = ResolveForCreate(call.arg, &shell.names);
  if (!path || !MakeFolder(*path, 0700)) return Say(shell, call, "Unable to create directory");
  return true;
}

bool Cd(Shell& shell, const Call& call) {
  std::optional<std::string> path = ResolveExisting(call.arg, &shell.names);
  if (!path || !ChangeDirectory(*path)) return Say(shell, call, "Invalid directory");
  return true;
}

bool Rd(Shell& shell, const Call& call) {
  std::optional<std::string> path = ResolveExisting(call.arg, &shell.names);
  if (!path || !RemoveFolder(*path)) {
    return Say(shell, call, "Invalid path, not directory, or directory not empty");
  }
  return true;
}

bool Copy(Shell& shell, const Call& call) {
  size_t space = call.arg.rfind(' ');
  if (space == std::string_view::npos) return Say(shell, call, "Required parameter missing");
  std::vector<std::string> sources = RegularMatches(shell, call.arg.substr(0, space));
  if (sources.empty()) return Say(shell, call, "File not found");
  std::optional<std::string> dest = CreatePath(shell, call.arg.substr(space + 1));
  if (!dest) return Say(shell, call, "Path not found");
  CopyMode mode;
  const std::string dest_dir = DirectoryOf(*dest), source_dir = DirectoryOf(sources[0]);
  bool scratch = InWorkDirectory(shell, dest_dir);
  // A file brought in from outside the work directory (a listed file) is read for the
  // public listing: it must have no other name. Files in the work directory are ours.
  if (scratch) {
    mode = {false, kMaxMemberBytes, shell.stop_requested,
            source_dir != dest_dir && !InWorkDirectory(shell, source_dir)};
  }
  std::string err;
  shell.not_copied.clear();
  if (!CopyFiles(sources, *dest, mode, &err)) {
    shell.not_copied = err;
    shell.listing.reset();
    return Say(shell, call, err);
  }
  if (scratch) shell.copied = sources[0].substr(sources[0].rfind('/') + 1);
  // The reading of the current directory gains the copy's name, a regular file now.
  if (shell.listing && IsPlainName(*dest)) {
    Note(&*shell.listing, *dest);
  } else {
    shell.listing.reset();
  }
  return true;
}

bool Run(Shell& shell, const std::optional<ParsedCommand>& parsed, bool quiet);

bool IfExist(Shell& shell, const Call& call) {
  size_t space = call.arg.find(' ');
  if (space == std::string_view::npos) return Say(shell, call, "Syntax error");
  const std::optional<ParsedCommand> then = ParseCommand(call.arg.substr(space + 1));
  if (std::optional<bool> copied = CopyStraight(shell, call.arg.substr(0, space), then)) {
    return *copied;
  }
  bool listed = false;
  std::vector<std::string> matches = RegularMatches(shell, call.arg.substr(0, space), &listed);
  // A name the reading shows regular is one; the command that then opens it checks it again.
  if (listed ? matches.empty() : std::none_of(matches.begin(), matches.end(), OpensRegular)) {
    return false;
  }
  return Run(shell, then, call.quiet);
}

bool Delf(Shell& shell, const Call& call) {
  std::optional<DirAndName> split = SplitForPattern(call.arg, &shell.names);
  if (!split) return false;
  Wildcard pattern(split->name);
  std::vector<std::string> paths;
  std::optional<std::vector<DirEntry>> stays;  // what the current directory holds after
  if (pattern.HasWildcards()) {
    // The work directory is ours: what the commands since the last wildcard delete there
    // placed is all it holds, so the reading they kept in step serves.
    std::optional<std::vector<DirEntry>> kept;
    if (shell.listing_of_work_dir && split->dir == ".") kept = std::move(shell.listing);
    shell.listing.reset();
    if (!InWorkDirectory(shell, split->dir)) return Say(shell, call, "Access denied");
    if (shell.extractors != nullptr) {
      shell.extractors->Forget([&](std::string_view name) { return pattern.Matches(name); });
    }
    std::vector<DirEntry> entries = kept ? std::move(*kept) : ReadDirectory(split->dir);
    for (const std::string& name : MatchEntries(entries, pattern, EntryKind::kRegularOrLink)) {
      paths.push_back(JoinPath(split->dir, name));
    }
    if (split->dir == ".") {
      std::erase_if(entries, [&](const DirEntry& e) {
        return (e.regular || e.link) && pattern.Matches(e.name);
      });
      stays = std::move(entries);
    }
  } else if (std::optional<std::string> path = ResolveExisting(call.arg, &shell.names)) {
    FileStatus st;
    if (StatNoFollow(*path, &st) && st.type != FileStatus::Type::kDirectory) {
      paths.push_back(*path);
    }
  }
  bool all = true;
  for (const std::string& path : paths) all = RemoveFile(path) && all;
  // What stays of the work directory is known: the commands after may go on from it.
  if (all && stays) {
    shell.listing = std::move(stays);
    shell.listing_of_work_dir = true;
  }
  return all;
}

// The archive an extraction command names, as an absolute host path from the current
// directory `cwd`.
std::optional<std::string> ArchiveNamed(Shell& shell, const Call& call, const std::string& cwd) {
  if (shell.extractors == nullptr || !InWorkDirectory(shell, ".")) return std::nullopt;
  std::optional<std::string> archive = ResolveExisting(call.arg, &shell.names);
  if (!archive) return std::nullopt;
  return archive->starts_with('/') ? *archive : cwd + "/" + *archive;
}

bool Extract(Shell& shell, const ArchiveKind& kind, const Call& call) {
  const std::string cwd = CurrentDirectory();
  std::optional<std::string> archive = ArchiveNamed(shell, call, cwd);
  if (!archive) {
    if (shell.extractors != nullptr) shell.extractors->NoteMissing();
    shell.listing.reset();
    return false;
  }
  // Named in notices as typed: a relative DiskDir without the two dots and backslash that
  // the command puts in front of it in the work directory.
  std::string_view typed = call.arg;
  if (typed.starts_with("..\\")) typed.remove_prefix(3);
  bool done =
      shell.extractors->Extract(kind, *archive, cwd, shell.stop_requested, std::string(typed));
  // Where the extraction says what it placed, the reading of the work directory stays true.
  std::optional<std::vector<std::string>> placed = shell.extractors->LastPlaced();
  if (shell.listing && placed) {
    for (std::string& name : *placed) Note(&*shell.listing, std::move(name));
  } else {
    shell.listing.reset();
  }
  return done;
}

}  // namespace

// The built-in commands; the archivers' command words come from the archive table.
struct BuiltinCommand {
  std::string_view words;
  bool (*run)(Shell&, const Call&);
};

namespace {

constexpr BuiltinCommand kCommands[] = {
    {"MD", Md}, {"CD", Cd}, {"RD", Rd}, {"COPY", Copy}, {"IF EXIST", IfExist}, {"DELF", Delf},
};

}  // namespace

std::optional<ParsedCommand> ParseCommand(std::string_view line) {
  std::string_view rest;
  for (const BuiltinCommand& command : kCommands) {
    if (TakeWords(line, command.words, &rest)) return ParsedCommand{command.words, rest, &command};
  }
  for (const ArchiveKind& kind : ArchiverTable()) {
    if (TakeWords(line, kind.words, &rest)) {
      return ParsedCommand{kind.words, rest, nullptr, &kind};
    }
  }
  return std::nullopt;
}

namespace {

bool Run(Shell& shell, const std::optional<ParsedCommand>& parsed, bool quiet) {
  if (!parsed) {
    shell.console.Line("Bad command or file name");
    return false;
  }
  const Call call{parsed->arg, quiet};
  if (parsed->builtin == nullptr) return Extract(shell, *parsed->archive, call);
  // A test changes nothing, and COPY, DELF and an extraction keep the reading in step with
  // what they did: the next command may go on from it. Any other command drops it.
  auto run = parsed->builtin->run;
  if (run != IfExist && run != Copy && run != Delf) shell.listing.reset();
  bool done = run(shell, call);
  if (run == Delf && !Wildcard(call.arg).HasWildcards()) shell.listing.reset();
  return done;
}

}  // namespace

std::optional<std::string> ArchiverPrefix(std::string_view extension) {
  const ArchiveKind* kind = ArchiveKindFor(extension);
  if (kind == nullptr) return std::nullopt;
  return std::string(kind->words) + " ";
}

namespace {

// A relative DiskDir is typed for the start directory; in the work directory one level
// below, the commands that name a listed file spell it with "..\\" in front. Those three
// characters are not the sysop's, so the line is measured as typed.
size_t TypedLength(const Shell& shell, std::string_view line) {
  constexpr std::string_view kUp = "..\\";
  std::optional<ParsedCommand> parsed = ParseCommand(line);
  bool names_listed_file = parsed && (parsed->archive != nullptr || parsed->words == "COPY");
  if (names_listed_file && parsed->arg.starts_with(kUp) && InWorkDirectory(shell, ".")) {
    return line.size() - kUp.size();
  }
  return line.size();
}

}  // namespace

bool Interpreter::RunCommand(std::string_view line) {
  if (line.size() > kMaxCommandLine && TypedLength(shell_, line) > kMaxCommandLine) {
    throw FatalError{"Illegal function call",
                     "running a command line of " + std::to_string(line.size()) + " characters"};
  }
  bool quiet = line.ends_with(kQuietSuffix);
  if (quiet) line.remove_suffix(kQuietSuffix.size());
  // Between two lines the run may have changed the directory itself. A test, and an
  // extraction after the wildcard delete that emptied the work directory, may go on from the
  // reading the commands before them kept; so may a wildcard delete, where that reading is
  // of the work directory and the work directory is current again.
  std::optional<ParsedCommand> parsed = ParseCommand(line);
  bool keeps = parsed && (parsed->archive != nullptr || parsed->words == "IF EXIST" ||
                          (parsed->words == "DELF" && Wildcard(parsed->arg).HasWildcards()));
  if (!keeps) shell_.listing.reset();
  if (shell_.extractors != nullptr) {
    std::vector<std::string> lent = shell_.extractors->Lent();
    if (!lent.empty() && !(parsed && SeesLentAsPlaced(*parsed, lent))) {
      std::vector<std::string> placed = shell_.extractors->BringLent();
      for (std::string& name : placed) {
        if (shell_.listing) Note(&*shell_.listing, std::move(name));
      }
    }
  }
  try {
    return Run(shell_, parsed, quiet);
  } catch (const FatalError&) {
    // The room, descriptors or memory that ran out may be what the work started ahead held:
    // once it has let go of all of it, the line is carried out once more, as with no workers.
    if (shell_.extractors == nullptr || !shell_.extractors->DropAhead()) throw;
    shell_.listing.reset();
    return Run(shell_, parsed, quiet);
  }
}

bool Interpreter::StartAhead(int workers) {
  if (shell_.extractors == nullptr) return false;
  return shell_.extractors->StartAhead(workers);
}

// Only an extraction has work worth starting early; every other line is done at its turn.
bool Interpreter::QueueAhead(std::string_view line) {
  if (shell_.extractors == nullptr || !shell_.extractors->AheadStarted()) return false;
  if (line.size() > kMaxCommandLine || !line.ends_with(kQuietSuffix)) return true;
  line.remove_suffix(kQuietSuffix.size());
  std::optional<ParsedCommand> parsed = ParseCommand(line);
  if (!parsed || parsed->archive == nullptr || shell_.extractors->ReadsItself(*parsed->archive)) {
    return true;
  }
  const std::string cwd = CurrentDirectory();
  std::optional<std::string> archive = ArchiveNamed(shell_, Call{parsed->arg, true}, cwd);
  return !archive ||
         shell_.extractors->QueueAhead(*parsed->archive, *archive, cwd, shell_.stop_requested);
}

std::string Interpreter::WhyNothing() const {
  return shell_.extractors != nullptr ? shell_.extractors->WhyNothing() : std::string();
}

bool Interpreter::KnownAbsent(std::string_view name) const {
  if (!shell_.listing || !IsPlainName(name)) return false;
  if (shell_.extractors != nullptr && NamesLent(name, shell_.extractors->Lent())) return false;
  return std::none_of(shell_.listing->begin(), shell_.listing->end(),
                      [&](const DirEntry& e) { return EqualsIgnoreAsciiCase(e.name, name); });
}

std::optional<FatalError> Interpreter::EndAhead() {
  if (shell_.extractors == nullptr) return std::nullopt;
  return shell_.extractors->EndAhead();
}

}  // namespace vz
