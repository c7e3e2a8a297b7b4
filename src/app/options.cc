// Option rules after the usual Unix tools: options anywhere before "--", long ones by any
// prefix that names one, with "=VALUE" or the value in the next argument, short ones alone or
// in clusters with the value attached or next.
#include "app/options.h"

#include <string_view>
#include <vector>

#include "app/settings.h"

namespace vz {

namespace {

using Action = ParsedOptions::Action;

// A whole number from 1 to `max`, digits only; 0 for anything else.
int ReadCount(std::string_view text, int max) {
  if (text.empty() || text.size() > std::to_string(max).size()) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= max ? value : 0;
}

// Every option: its long name, its letter (or 0) and what it does. A number option takes
// a whole number from 1 to its `max`.
struct Option {
  enum class Kind { kHelp, kVersion, kFlag, kNumber };
  std::string_view name;  // without the leading "--"
  char letter;
  Kind kind;
  bool ParsedOptions::*flag = nullptr;
  int ParsedOptions::*number = nullptr;
  int max = 0;
};
using Kind = Option::Kind;
constexpr Option kOptions[] = {
    {"help", 'h', Kind::kHelp},
    {"version", 'V', Kind::kVersion},
    {"diz", 0, Kind::kFlag, &ParsedOptions::diz},
    {"tidy", 0, Kind::kFlag, &ParsedOptions::tidy},
    {"deep", 0, Kind::kFlag, &ParsedOptions::deep},
    {"tools", 0, Kind::kFlag, &ParsedOptions::tools},
    {"tool-seconds", 0, Kind::kNumber, nullptr, &ParsedOptions::tool_seconds, kMaxToolSeconds},
    {"jobs", 'j', Kind::kNumber, nullptr, &ParsedOptions::jobs, kMaxJobs},
    {"verbose", 'v', Kind::kFlag, &ParsedOptions::verbose},
    {"dry-run", 'n', Kind::kFlag, &ParsedOptions::dry_run},
    {"quiet", 'q', Kind::kFlag, &ParsedOptions::quiet},
};

ParsedOptions Bad(std::string error, bool try_help = true) {
  ParsedOptions bad;
  bad.action = Action::kBad;
  bad.error = std::move(error);
  bad.try_help = try_help;
  return bad;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether an argument before "--" is an option: "--" and a name, or "-" and a letter,
// wherever it stands. Before the first word, anything else that begins with "-" is one too
// (and refused), but for "-" and a digit or a dot, a number of description lines.
bool IsOption(std::string_view arg, bool no_words_yet) {
  if (arg.size() < 2 || arg[0] != '-') return no_words_yet && arg == "-";
  if (arg[1] == '-' || IsAsciiLetter(arg[1])) return true;
  bool number = (arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.';
  return no_words_yet && !number;
}

// The option a long name names: the exact name, or else the one option it is a prefix of.
// nullptr with `error` set when it names none or several.
const Option* FindLong(std::string_view name, std::string_view arg, std::string* error) {
  std::vector<const Option*> found;
  for (const Option& o : kOptions) {
    if (o.name == name) return &o;
    if (!name.empty() && o.name.starts_with(name)) found.push_back(&o);
  }
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    *error = "unknown option '" + std::string(arg) + "'";
  } else {
    *error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const Option* o : found) *error += " '--" + std::string(o->name) + "'";
  }
  return nullptr;
}

// An argument that the DOS rules would split in two: the user who quoted it meant one word.
bool HoldsInnerSpace(std::string_view arg) {
  size_t first = arg.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  arg = arg.substr(first, arg.find_last_not_of(' ') + 1 - first);
  return arg.find(' ') != std::string_view::npos;
}

}  // namespace

ParsedOptions ParseOptions(std::span<const char* const> args) {
  ParsedOptions parsed;
  bool options_ended = false;
  // Acts on one option; false when the reading ends there (help, version or a bad value).
  // `value` is the value given with the option itself, if any; a number option without one
  // takes the next argument.
  size_t i = 0;
  auto apply = [&](const Option& o, std::string_view shown, const std::string_view* value) {
    switch (o.kind) {
      case Kind::kHelp:
      case Kind::kVersion:
        parsed.action = o.kind == Kind::kHelp ? Action::kHelp : Action::kVersion;
        return false;
      case Kind::kFlag:
        parsed.*(o.flag) = true;
        return true;
      case Kind::kNumber:
        break;
    }
    std::string_view text;
    if (value != nullptr) {
      text = *value;
    } else if (i + 1 < args.size()) {
      text = args[++i];
    } else {
      parsed = Bad("option '" + std::string(shown) + "' needs a value");
      return false;
    }
    int number = ReadCount(text, o.max);
    if (number == 0) {
      parsed = Bad("invalid value '" + std::string(text) + "' for '" + std::string(shown) +
                   "': a whole number from 1 to " + std::to_string(o.max));
      return false;
    }
    parsed.*(o.number) = number;
    return true;
  };
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !IsOption(arg, parsed.words.empty())) {
      if (HoldsInnerSpace(arg)) {
        return Bad("the argument '" + std::string(arg) +
                       "' holds a space, which a DOS word cannot; name the folder through a "
                       "link without spaces",
                   false);
      }
      parsed.words.push_back(args[i]);
      continue;
    }
    if (arg.starts_with("--")) {
      size_t equals = arg.find('=');
      std::string_view name = arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      std::string error;
      const Option* o = FindLong(name, arg, &error);
      // A flag takes no value: "--diz=yes" is no option of ours.
      if (o != nullptr && o->kind != Kind::kNumber && equals != std::string_view::npos) {
        o = nullptr;
        error = "unknown option '" + std::string(arg) + "'";
      }
      if (o == nullptr) return Bad(error);
      std::string_view value =
          arg.substr(equals == std::string_view::npos ? arg.size() : equals + 1);
      std::string shown = "--" + std::string(o->name);
      if (!apply(*o, shown, equals == std::string_view::npos ? nullptr : &value)) return parsed;
      continue;
    }
    // A cluster of letters; a number option takes the rest of the cluster as its value, or
    // the next argument when it ends the cluster.
    if (arg == "-") return Bad("unknown option '-'");
    for (size_t j = 1; j < arg.size(); ++j) {
      const Option* o = nullptr;
      for (const Option& candidate : kOptions) {
        if (candidate.letter == arg[j]) o = &candidate;
      }
      if (o == nullptr) return Bad("unknown option '-" + std::string(1, arg[j]) + "'");
      std::string shown = std::string("-") + arg[j];
      std::string_view rest = arg.substr(j + 1);
      bool takes_rest = o->kind == Kind::kNumber && !rest.empty();
      if (!apply(*o, shown, takes_rest ? &rest : nullptr)) return parsed;
      if (o->kind == Kind::kNumber) break;
    }
  }
  return parsed;
}

std::string HelpText() {
  auto n = [](double value) { return std::to_string(static_cast<int>(value)); };
  return "Usage: vuk-zeda [OPTION]... [--] FileList DiskDir [DescLines]\n"
         "Fill in the blank descriptions of a PCBoard file listing from the texts inside\n"
         "the listed archives, and keep the old listing as a backup.\n"
         "\n"
         "  FileList    the listing to process\n"
         "  DiskDir     the directory that holds the listed files\n"
         "  DescLines   description lines per described entry, " +
         n(kMinDescLines) + " to " + n(kMaxDescLines) + " (default " + n(kDefaultDescLines) +
         ")\n"
         "\n"
         "Options may stand anywhere before a lone --; short ones may be grouped (-vn),\n"
         "and a long one may be shortened while it names one option (--verb):\n"
         "      --diz             describe an archive by its FILE_ID.DIZ or DESC.SDI\n"
         "                        first, with the lines as the author wrote them\n"
         "      --tidy            flow a text found into whole words on lines that\n"
         "                        need no editing: no rules, box drawing or colours\n"
         "      --deep            where the usual names find no text, look for texts\n"
         "                        by other names, in archives inside the archive and\n"
         "                        in a source file's opening comment\n"
         "  -q, --quiet           show nothing but failures (for cron)\n"
         "  -v, --verbose         say on standard error why each entry was or was not\n"
         "                        described, and sum the run up at its end\n"
         "  -n, --dry-run         do everything but replace the listing: the new one is\n"
         "                        kept in FileList.TMP\n"
         "      --tools           read archives with the Debian tools (unzip, arj,\n"
         "                        lhasa, nomarch, unar) instead of the built-in readers\n"
         "  -j, --jobs=N          with the Debian tools, let up to N of them work at\n"
         "                        once (1 to " +
         n(kMaxJobs) +
         "; the default is one per processor); the\n"
         "                        built-in readers do not need it\n"
         "      --tool-seconds=N  stop a Debian tool still running after N seconds\n"
         "                        (1 to " +
         n(kMaxToolSeconds) + "; the default is " + n(kDefaultToolSeconds) +
         ")\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and the licence and exit\n"
         "      --                end the options: what follows is FileList and the rest\n"
         "\n"
         "Exit status:\n"
         "  0  the run completed and the new listing is in place, a dry run completed,\n"
         "     or the help or the version was shown\n"
         "  1  nothing could be described (DiskDir names no folder, or the listing has\n"
         "     LF line ends), the usage screen, a failure screen, an abort, a failed\n"
         "     backup or replacement, or a fatal error\n"
         "  2  an unknown or ambiguous option, a bad option value, or an argument\n"
         "     holding a space (nothing was done)\n"
         "\n"
         "Files (FileList with its extension replaced by TMP or BAK):\n"
         "  FileList.TMP        the new listing while the run goes on\n"
         "  FileList.BAK        the old listing after a completed run\n"
         "  $VUKWDIR            the work folder (that very name), made in the current\n"
         "                      directory and removed at the end\n"
         "\n"
         "Run it from cron as: vuk-zeda -q FileList DiskDir < /dev/null\n"
         "See man vuk-zeda for the details.\n";
}

std::string VersionLine() {
  return "vuk-zeda " VZ_VERSION " - MIT License, Copyright (c) 2026 the vuk-zeda authors\n";
}

}  // namespace vz
