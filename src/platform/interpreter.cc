// Each command is one short function found through one table. The effects are those the
// run relies on (a copy is whole or absent, a wildcard delete stays in the work directory,
// regular files only, links never followed); messages are the short DOS ones and appear
// only on lines that do not end in " >NUL".
#include "platform/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/extractors.h"
#include "platform/fatal.h"
#include "platform/wildcard.h"

namespace vz {

namespace {

using Call = Interpreter::Call;

struct Command {
  std::string_view words;
  bool (*run)(Interpreter&, const Call&);
};

constexpr Command kCommands[] = {
    {"MD", [](Interpreter& i, const Call& c) { return i.Md(c); }},
    {"CD", [](Interpreter& i, const Call& c) { return i.Cd(c); }},
    {"RD", [](Interpreter& i, const Call& c) { return i.Rd(c); }},
    {"COPY", [](Interpreter& i, const Call& c) { return i.Copy(c); }},
    {"IF EXIST", [](Interpreter& i, const Call& c) { return i.IfExist(c); }},
    {"DELF", [](Interpreter& i, const Call& c) { return i.Delf(c); }},
    {"PKUNZIP", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kZip, c); }},
    {"ARJ E", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kArj, c); }},
    {"LZH E", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kLzh, c); }},
    {"PKUNPAK -R", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kArc, c); }},
    {"PAK E", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kPak, c); }},
    {"HYPER -X", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kHyp, c); }},
    {"ZOO E", [](Interpreter& i, const Call& c) { return i.Extract(ArchiveKind::kZoo, c); }},
};

constexpr std::string_view kQuietSuffix = " >NUL";

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// True when `line` begins with the command `words` followed by a space or the end; `rest`
// is what follows that space.
bool TakeWords(std::string_view line, std::string_view words, std::string_view* rest) {
  if (line.size() < words.size() || !SameLetters(line.substr(0, words.size()), words)) {
    return false;
  }
  line.remove_prefix(words.size());
  if (!line.empty() && line[0] != ' ') return false;
  *rest = line.empty() ? line : line.substr(1);
  return true;
}

bool IsRegularNoFollow(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "." ? name : dir + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Host paths of the regular files a DOS name or wildcard names, in name order.
std::vector<std::string> RegularMatches(std::string_view dos_pattern) {
  std::optional<DirAndName> split = SplitForPattern(dos_pattern);
  if (!split) return {};
  Wildcard pattern(split->name);
  if (!pattern.HasWildcards()) {
    std::optional<std::string> path = ResolveExisting(dos_pattern);
    if (path && IsRegularNoFollow(*path)) return {*path};
    return {};
  }
  std::vector<std::string> paths;
  for (const std::string& name : ListMatches(split->dir, pattern, EntryKind::kRegular)) {
    paths.push_back(JoinPath(split->dir, name));
  }
  return paths;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return CurrentDirectory() + "/" + path;
}

}  // namespace

std::optional<ParsedCommand> ParseCommand(std::string_view line, bool quiet) {
  std::string_view rest;
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    if (TakeWords(line, kCommands[i].words, &rest)) {
      return ParsedCommand{kCommands[i].words, rest, quiet, i};
    }
  }
  return std::nullopt;
}

Interpreter::Interpreter(Console& console, Extractors* extractors,
                         std::function<bool()> stop_requested)
    : console_(console), extractors_(extractors), stop_requested_(std::move(stop_requested)) {}

bool Interpreter::RunCommand(std::string_view line) {
  if (line.size() > kMaxCommandLine) {
    throw FatalError{"Illegal function call",
                     "running a command line of " + std::to_string(line.size()) + " characters"};
  }
  bool quiet = line.ends_with(kQuietSuffix);
  if (quiet) line.remove_suffix(kQuietSuffix.size());
  return Dispatch(line, quiet);
}

bool Interpreter::Dispatch(std::string_view line, bool quiet) {
  std::optional<ParsedCommand> parsed = ParseCommand(line, quiet);
  if (!parsed) {
    console_.Line("Bad command or file name");
    return false;
  }
  return kCommands[parsed->index].run(*this, Call{parsed->arg, parsed->quiet});
}

bool Interpreter::Say(const Call& call, std::string_view message) {
  if (!call.quiet) console_.Line(message);
  return false;
}

bool Interpreter::InWorkDirectory(const std::string& host_dir) const {
  FileId id;
  return work_dir_ != FileId{} && StatId(host_dir, &id) && id == work_dir_;
}

bool Interpreter::Md(const Call& call) {
  std::optional<std::string> path = ResolveForCreate(call.arg);
  if (!path || mkdir(path->c_str(), 0700) != 0) return Say(call, "Unable to create directory");
  return true;
}

bool Interpreter::Cd(const Call& call) {
  std::optional<std::string> path = ResolveExisting(call.arg);
  if (!path || chdir(path->c_str()) != 0) return Say(call, "Invalid directory");
  return true;
}

bool Interpreter::Rd(const Call& call) {
  std::optional<std::string> path = ResolveExisting(call.arg);
  if (!path || rmdir(path->c_str()) != 0) {
    return Say(call, "Invalid path, not directory, or directory not empty");
  }
  return true;
}

bool Interpreter::Copy(const Call& call) {
  size_t space = call.arg.rfind(' ');
  if (space == std::string_view::npos) return Say(call, "Required parameter missing");
  std::vector<std::string> sources = RegularMatches(call.arg.substr(0, space));
  if (sources.empty()) return Say(call, "File not found");
  std::optional<std::string> dest = ResolveForCreate(call.arg.substr(space + 1));
  if (!dest) return Say(call, "Path not found");
  FileId from, to;
  if (sources.size() == 1 && StatId(sources[0], &from) && StatId(*dest, &to) && from == to) {
    return true;
  }
  std::string err;
  if (!CopyFiles(sources, *dest, !InWorkDirectory(DirectoryOf(*dest)), &err)) {
    return Say(call, err);
  }
  return true;
}

bool Interpreter::IfExist(const Call& call) {
  size_t space = call.arg.find(' ');
  if (space == std::string_view::npos) return Say(call, "Syntax error");
  if (RegularMatches(call.arg.substr(0, space)).empty()) return false;
  return Dispatch(call.arg.substr(space + 1), call.quiet);
}

bool Interpreter::Delf(const Call& call) {
  std::optional<DirAndName> split = SplitForPattern(call.arg);
  if (!split) return false;
  Wildcard pattern(split->name);
  std::vector<std::string> paths;
  if (pattern.HasWildcards()) {
    if (!InWorkDirectory(split->dir)) return Say(call, "Access denied");
    for (const std::string& name : ListMatches(split->dir, pattern, EntryKind::kRegularOrLink)) {
      paths.push_back(JoinPath(split->dir, name));
    }
  } else if (std::optional<std::string> path = ResolveExisting(call.arg)) {
    struct stat st;
    if (lstat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) paths.push_back(*path);
  }
  bool all = true;
  for (const std::string& path : paths) all = unlink(path.c_str()) == 0 && all;
  return all;
}

bool Interpreter::Extract(ArchiveKind kind, const Call& call) {
  if (extractors_ == nullptr || !InWorkDirectory(".")) return false;
  std::optional<std::string> archive = ResolveExisting(call.arg);
  if (!archive || !IsRegularNoFollow(*archive)) return false;
  return extractors_->Extract(kind, AbsolutePath(*archive), CurrentDirectory(), stop_requested_);
}

}  // namespace vz
