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
#include "tools/inner.h"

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
  return OpenRegular(path, &st).valid();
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

// The name within the work directory that a DOS path names there: a plain name while the
// work directory is current, or one behind the work directory's own name from the folder
// above it. nullopt for a path anywhere else, which the host file system answers.
std::optional<std::string_view> InWork(const Shell& shell, std::string_view dos_path) {
  if (shell.work.folder() == nullptr && !shell.in_work) return std::nullopt;
  if (shell.in_work) {
    if (IsPlainName(dos_path)) return dos_path;
    return std::nullopt;
  }
  size_t cut = dos_path.find_first_of("\\/");
  if (cut == std::string_view::npos || shell.work_name.empty() ||
      !EqualsIgnoreAsciiCase(dos_path.substr(0, cut), shell.work_name)) {
    return std::nullopt;
  }
  std::string_view rest = dos_path.substr(cut + 1);
  if (!IsPlainName(rest)) return std::nullopt;
  return rest;
}

// The names of the work directory's regular files a DOS name or wildcard names, in name
// order.
std::vector<std::string> WorkMatches(Shell& shell, std::string_view name) {
  const Wildcard pattern(name);
  shell.work.NotePassedOver(pattern);
  if (pattern.HasWildcards()) return shell.work.Matching(pattern, true);
  std::optional<std::string> found = shell.work.Find(name, true);
  if (found) return {*found};
  return {};
}

// Host paths of the regular files a DOS name or wildcard names outside the work directory,
// in name order.
std::vector<std::string> HostMatches(Shell& shell, std::string_view dos_pattern) {
  std::optional<DirAndName> split = SplitForPattern(dos_pattern, &shell.names);
  if (!split) return {};
  Wildcard pattern(split->name);
  if (!pattern.HasWildcards()) {
    std::optional<std::string> path = ResolveExisting(dos_pattern, &shell.names);
    if (path && OpensRegular(*path)) return {*path};
    return {};
  }
  std::vector<std::string> paths;
  for (const std::string& name : ListMatches(split->dir, pattern, EntryKind::kRegular)) {
    paths.push_back(JoinPath(split->dir, name));
  }
  return paths;
}

bool Say(Shell& shell, const Call& call, std::string_view message) {
  if (!call.quiet) shell.console.Line(message);
  return false;
}

bool Md(Shell& shell, const Call& call) {
  std::optional<std::string> path = ResolveForCreate(call.arg, &shell.names);
  if (!path || !MakeFolder(*path, 0700)) return Say(shell, call, "Unable to create directory");
  return true;
}

// Makes a held folder current: a relative name found from it then needs no look at ".".
bool EnterHeld(Shell& shell, const Dir& folder, bool work, const Call& call) {
  if (!folder.Enter()) return Say(shell, call, "Invalid directory");
  FileStatus st;
  shell.names.SetCurrent(folder.Stat(&st) ? std::optional<FileId>(st.id) : std::nullopt);
  shell.in_work = work;
  return true;
}

// Once the work directory is held, it is entered through its descriptor by its name from
// the folder above, and left for that folder, held too, by "..".
bool Cd(Shell& shell, const Call& call) {
  const Dir* work = shell.work.folder();
  if (work != nullptr && !shell.in_work && EqualsIgnoreAsciiCase(call.arg, shell.work_name)) {
    return EnterHeld(shell, *work, true, call);
  }
  if (shell.start != nullptr && shell.in_work && call.arg == "..") {
    return EnterHeld(shell, *shell.start, false, call);
  }
  std::optional<std::string> path = ResolveExisting(call.arg, &shell.names);
  if (!path || !ChangeDirectory(*path)) return Say(shell, call, "Invalid directory");
  shell.names.SetCurrent(std::nullopt);
  shell.in_work = false;
  return true;
}

// The work directory is removed from the folder above it only while its name there still
// leads to the folder held: whatever another user put in its place stays.
bool Rd(Shell& shell, const Call& call) {
  bool removed = false;
  if (shell.start != nullptr && !shell.in_work &&
      EqualsIgnoreAsciiCase(call.arg, shell.work_name)) {
    removed = shell.start->EntryIs(shell.work_entry, *shell.work.folder()) &&
              shell.start->Remove(shell.work_entry, true);
  } else if (std::optional<std::string> path = ResolveExisting(call.arg, &shell.names)) {
    removed = RemoveFolder(*path);
  }
  if (!removed) {
    return Say(shell, call, "Invalid path, not directory, or directory not empty");
  }
  return true;
}

// Sources from outside the work directory: a single one is read in place, through the
// descriptor it was checked on; several are joined into new bytes.
bool CopyInFromHost(Shell& shell, const std::vector<std::string>& sources,
                    std::shared_ptr<WorkFile>* into, std::string* err) {
  FileStatus st;
  int error = 0;
  auto open = [&](const std::string& path) {
    Fd fd = OpenRegular(path, &st, &error);
    if (!fd.valid()) {
      FailIfExhausted(error, "copying " + path);
      *err = ErrnoWording(error);
      return fd;
    }
    // A file brought in from outside the work directory (a listed file) is read for the
    // public listing: a second name may be another user's private file.
    if (IsPrivateHardLink(st)) {
      *err = kHardLinkedReason;
      return Fd();
    }
    return fd;
  };
  if (sources.size() == 1) {
    Fd fd = open(sources[0]);
    if (!fd.valid()) return false;
    *into = std::make_shared<WorkFile>(std::move(fd), std::min(st.size, kMaxMemberBytes));
    return true;
  }
  WorkDirectory::Writer out(shell.work);
  for (size_t i = 0; i < sources.size() && i < kMaxCopySources; ++i) {
    if (out.size() >= kMaxMemberBytes) break;
    Fd fd = open(sources[i]);
    if (!fd.valid()) return false;
    InputFile in;
    auto keep = std::make_shared<Fd>(std::move(fd));
    in.OpenHeld(keep, keep->get(), std::min(st.size, kMaxMemberBytes - out.size()), sources[i]);
    for (std::string_view bytes = in.Available(); !bytes.empty(); bytes = in.Available()) {
      if (!out.Write(bytes, &error)) {
        FailIfNoRoom(error, "copying " + sources[i]);
        *err = ErrnoWording(error);
        return false;
      }
      in.Advance(bytes.size());
      if (shell.stop_requested && shell.stop_requested()) return false;
    }
  }
  *into = out.Finish();
  return true;
}

// Sources in the work directory: a single one gives its bytes a second name; several are
// joined, at most kMaxCopySources of them and kMaxMemberBytes, whatever was joined by then
// kept. A member still waiting is decoded as its turn comes; one that fails is no source.
bool CopyInWork(Shell& shell, const std::vector<std::string>& sources,
                std::shared_ptr<WorkFile>* into, std::string* first) {
  std::vector<std::shared_ptr<WorkFile>> parts;
  std::uint64_t total = 0;
  for (const std::string& name : sources) {
    if (parts.size() == kMaxCopySources || total >= kMaxMemberBytes) break;
    if (shell.stop_requested && shell.stop_requested()) return false;
    std::shared_ptr<WorkFile> file = shell.work.Read(name, shell.stop_requested);
    if (!file) continue;
    if (parts.empty()) *first = name;
    total += file->size();
    parts.push_back(std::move(file));
  }
  if (parts.empty()) return false;
  if (parts.size() == 1) {
    *into = std::move(parts[0]);
    return true;
  }
  WorkDirectory::Writer out(shell.work, std::min(total, kMaxMemberBytes));
  for (const std::shared_ptr<WorkFile>& part : parts) {
    std::uint64_t left = kMaxMemberBytes - out.size();
    InputFile in;
    if (part->in_memory()) {
      in.OpenHeld(part, part->bytes().substr(0, std::min(left, part->size())), *first);
    } else if (part->Opened().valid()) {
      in.OpenHeld(part, part->Opened().get(), std::min(left, part->size()), *first);
    }
    int error = 0;
    for (std::string_view bytes = in.Available(); !bytes.empty(); bytes = in.Available()) {
      if (!out.Write(bytes, &error)) FailIfNoRoom(error, "copying to the work directory");
      in.Advance(bytes.size());
    }
  }
  *into = out.Finish();
  return true;
}

bool Copy(Shell& shell, const Call& call) {
  size_t space = call.arg.rfind(' ');
  if (space == std::string_view::npos) return Say(shell, call, "Required parameter missing");
  std::string_view from = call.arg.substr(0, space), to = call.arg.substr(space + 1);
  std::optional<std::string_view> source_in_work = InWork(shell, from);
  std::optional<std::string_view> dest_in_work = InWork(shell, to);
  shell.not_copied.clear();
  std::vector<std::string> sources =
      source_in_work ? WorkMatches(shell, *source_in_work) : HostMatches(shell, from);
  if (sources.empty()) return Say(shell, call, "File not found");
  if (!dest_in_work) {
    // Between folders of the host: the listing's own copies.
    if (source_in_work) return Say(shell, call, "Access denied");
    std::optional<std::string> dest = ResolveForCreate(to, &shell.names);
    if (!dest) return Say(shell, call, "Path not found");
    std::string err;
    if (!CopyFiles(sources, *dest, &err)) {
      shell.not_copied = err;
      return Say(shell, call, err);
    }
    return true;
  }
  std::shared_ptr<WorkFile> file;
  std::string first, err;
  bool copied = source_in_work ? CopyInWork(shell, sources, &file, &first)
                               : CopyInFromHost(shell, sources, &file, &err);
  if (!copied) {
    shell.not_copied = err.empty() ? "File not found" : err;
    return Say(shell, call, shell.not_copied);
  }
  if (!source_in_work) first = sources[0].substr(sources[0].rfind('/') + 1);
  std::optional<std::string> existing = shell.work.Find(*dest_in_work, false);
  shell.work.Put(existing ? *existing : std::string(*dest_in_work), std::move(file));
  shell.copied = first;
  return true;
}

bool Run(Shell& shell, const std::optional<ParsedCommand>& parsed, bool quiet);

bool IfExist(Shell& shell, const Call& call) {
  size_t space = call.arg.find(' ');
  if (space == std::string_view::npos) return Say(shell, call, "Syntax error");
  std::string_view condition = call.arg.substr(0, space);
  bool exists = false;
  if (std::optional<std::string_view> name = InWork(shell, condition)) {
    // A member still waiting exists only once it has decoded whole and checked.
    for (const std::string& match : WorkMatches(shell, *name)) {
      if (shell.work.Read(match, shell.stop_requested)) {
        exists = true;
        break;
      }
    }
  } else {
    std::vector<std::string> matches = HostMatches(shell, condition);
    exists = std::any_of(matches.begin(), matches.end(), OpensRegular);
  }
  if (!exists) return false;
  return Run(shell, ParseCommand(call.arg.substr(space + 1)), call.quiet);
}

bool Delf(Shell& shell, const Call& call) {
  if (std::optional<std::string_view> name = InWork(shell, call.arg)) {
    const Wildcard pattern(*name);
    std::vector<std::string> names;
    if (pattern.HasWildcards()) {
      names = shell.work.Matching(pattern, false);
    } else if (std::optional<std::string> found = shell.work.Find(*name, false)) {
      names.push_back(*found);
    }
    bool all = true;
    for (const std::string& n : names) all = shell.work.Remove(n) && all;
    return all;
  }
  std::optional<DirAndName> split = SplitForPattern(call.arg, &shell.names);
  if (!split) return false;
  if (Wildcard(split->name).HasWildcards()) return Say(shell, call, "Access denied");
  std::optional<std::string> path = ResolveExisting(call.arg, &shell.names);
  FileStatus st;
  if (!path || !StatNoFollow(*path, &st) || st.type == FileStatus::Type::kDirectory) return true;
  return RemoveFile(*path);
}

// The archive an extraction command names, as a host path from the work directory: its name
// as written, which the open tries first; `lookup` finds it in any case instead.
std::optional<std::string> ArchiveNamed(Shell& shell, const Call& call, bool lookup = false) {
  if (shell.extractors == nullptr || !shell.in_work) return std::nullopt;
  return lookup ? ResolveExisting(call.arg, &shell.names)
                : ResolveAsWritten(call.arg, &shell.names);
}

bool Extract(Shell& shell, const ArchiveKind& kind, const Call& call) {
  // Named in notices as typed: a relative DiskDir without the two dots and backslash that
  // the command puts in front of it in the work directory.
  std::string_view typed = call.arg;
  if (typed.starts_with("..\\")) typed.remove_prefix(3);
  auto extract = [&](const std::string& archive) {
    return shell.extractors->Extract(kind, archive, ".", shell.stop_requested, std::string(typed));
  };
  std::optional<std::string> archive = ArchiveNamed(shell, call);
  Extractors::Extracted extracted;
  if (archive) extracted = extract(*archive);
  // Only a name not there as written is looked up in other cases.
  if (!archive || extracted.missing) {
    std::optional<std::string> found = ArchiveNamed(shell, call, true);
    if (found && found != archive) {
      extracted = extract(*found);
    } else if (shell.extractors != nullptr) {
      shell.extractors->NoteMissing();
    }
  }
  shell.work.TakeMembers(std::move(extracted.catalog));
  shell.work.TakePlaced(extracted.placed);
  shell.inner_bytes = 0;
  shell.inner_archives = 0;
  shell.inner_looks = 0;
  return extracted.any;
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
  return parsed->builtin->run(shell, call);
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
  if (names_listed_file && parsed->arg.starts_with(kUp) && shell.in_work) {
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
  std::optional<ParsedCommand> parsed = ParseCommand(line);
  try {
    return Run(shell_, parsed, quiet);
  } catch (const FatalError&) {
    // The room, descriptors or memory that ran out may be what the work started ahead held:
    // once it has let go of all of it, the line is carried out once more, as with no workers.
    if (shell_.extractors == nullptr || !shell_.extractors->DropAhead()) throw;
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
  std::optional<std::string> archive = ArchiveNamed(shell_, Call{parsed->arg, true});
  return !archive ||
         shell_.extractors->QueueAhead(*parsed->archive, *archive, ".", shell_.stop_requested);
}

std::string Interpreter::WhyNothing() const {
  return shell_.extractors != nullptr ? shell_.extractors->WhyNothing(shell_.work.passed_over())
                                      : std::string();
}

bool Interpreter::PromoteNext(std::string_view dos_name) {
  return shell_.in_work && IsPlainName(dos_name) && shell_.work.PromoteNext(dos_name);
}

bool Interpreter::KnownAbsent(std::string_view name) const {
  return shell_.in_work && IsPlainName(name) && !shell_.work.Find(name, false);
}

std::vector<std::string> Interpreter::MemberOrder() const {
  return shell_.in_work ? shell_.work.MemberOrder() : std::vector<std::string>();
}

// Only a member whose first bytes may begin an archive is decoded whole, and only within the
// entry's bound of bytes for inner archives; it is read by our readers, --tools or not.
bool Interpreter::EnterArchive(std::string_view dos_name) {
  Shell& shell = shell_;
  if (!shell.in_work || shell.extractors == nullptr || !IsPlainName(dos_name) ||
      shell.work.depth() >= kMaxInnerDepth || shell.inner_archives >= kMaxInnerArchives ||
      shell.inner_looks >= kMaxInnerLooks) {
    return false;
  }
  std::optional<std::string> name = shell.work.Find(dos_name, true);
  if (!name) return false;
  ++shell.inner_looks;
  std::optional<std::uint64_t> size = shell.work.SizeOf(*name);
  if (!size || *size > kMaxInnerBytes - shell.inner_bytes ||
      !MayBeArchive([&](std::size_t n) { return shell.work.Head(*name, n); })) {
    return false;
  }
  shell.inner_bytes += *size;
  std::shared_ptr<WorkFile> file = shell.work.Read(*name, shell.stop_requested, true);
  if (!file) return false;
  std::optional<ArchiveBytes> bytes;
  if (file->in_memory()) {
    bytes.emplace(file->bytes());
  } else if (const Fd& fd = file->Opened(); fd.valid()) {
    bytes.emplace(fd);
  } else {
    return false;
  }
  std::optional<MemberCatalog> inner =
      ListInner(KeptArchive(*bytes, file), kMaxMemberBytes, shell.extractors->KeptNames(),
                shell.extractors->first_wins());
  if (!inner) return false;
  ++shell.inner_archives;
  shell.work.EnterArchive(std::move(*inner));
  return true;
}

bool Interpreter::LeaveArchive() { return shell_.work.LeaveArchive(); }

void Interpreter::SetWorkDirectory(const HeldWorkDirectory& held) {
  FileStatus st;
  shell_.names.SetCurrent(held.folder.Stat(&st) ? std::optional<FileId>(st.id) : std::nullopt);
  shell_.work.Hold(&held.folder);
  shell_.work_name = held.dos_name;
  shell_.start = &held.start;
  shell_.work_entry = held.name;
  shell_.in_work = true;
}

std::optional<std::string> Interpreter::OpenFile(std::string_view dos_name, InputFile* file,
                                                 bool create) {
  std::optional<std::string_view> name = InWork(shell_, dos_name);
  if (!name) {
    std::optional<std::string> path = ResolveExisting(dos_name, &shell_.names);
    if (!path || !file->Open(*path, std::string(dos_name), nullptr, InputFile::Links::kRefuse)) {
      return std::nullopt;
    }
    return path->substr(path->rfind('/') + 1);
  }
  std::optional<std::string> found = shell_.work.Find(*name, true);
  std::shared_ptr<WorkFile> bytes;
  if (found) bytes = shell_.work.Read(*found, shell_.stop_requested);
  if (!bytes && create && !shell_.work.Find(*name, false)) {
    found = std::string(*name);
    bytes = WorkDirectory::Writer(shell_.work).Finish();
    shell_.work.Put(*found, bytes);
  }
  if (!bytes) return std::nullopt;
  if (bytes->in_memory()) {
    file->OpenHeld(bytes, bytes->bytes(), std::string(dos_name));
    return found;
  }
  const Fd& fd = bytes->Opened();
  if (!fd.valid()) return std::nullopt;
  file->OpenHeld(bytes, fd.get(), bytes->size(), std::string(dos_name));
  return found;
}

std::optional<FatalError> Interpreter::EndAhead() {
  if (shell_.extractors == nullptr) return std::nullopt;
  return shell_.extractors->EndAhead();
}

}  // namespace vz
