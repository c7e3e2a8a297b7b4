// The Unix options among the listing's words: they ask for help, the version, FILE_ID.DIZ
// first, tidy lines, a quiet or a dry run and the like, and never reach the words.
#ifndef VZ_APP_OPTIONS_H_
#define VZ_APP_OPTIONS_H_

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "os/process.h"
#include "tools/ahead.h"

namespace vz {

inline constexpr int kExitBadOption = 2;
inline constexpr int kMaxToolSeconds = 3600;

struct ParsedOptions {
  enum class Action { kRun, kHelp, kVersion, kBad };
  Action action = Action::kRun;
  bool diz = false;
  bool tidy = false;                       // a text found is flowed into lines by the tidy rules
  bool deep = false;                       // texts by other names, inner archives, source comments
  bool tools = false;                      // the Debian tools extract every kind they read
  int jobs = 0;                            // 0: not given
  int tool_seconds = kDefaultToolSeconds;  // --tool-seconds: an extractor's time limit
  bool verbose = false;  // a reason for every entry tried, and a summary, on standard error
  bool dry_run = false;  // the new listing is kept in the temporary file, nothing replaced
  bool quiet = false;    // only what tells of a failure reaches standard output
  std::vector<const char*> words;  // the arguments that are not options, in order
  std::string error;     // kBad: the line that says what is wrong, without the program's name
  bool try_help = true;  // kBad: the help would tell what went wrong
};

// Sorts the arguments into options and words: before a lone "--", an argument that begins
// with "--", or with "-" and a letter, is an option wherever it stands, and "-" with a digit
// or a dot is a word. Help and version act where they stand; the first bad option, or a word
// holding a space, ends the reading.
ParsedOptions ParseOptions(std::span<const char* const> args);

// The help text, LF line ends.
std::string HelpText();

// "vuk-zeda X.Y.Z" and the licence, one line with its LF.
std::string VersionLine();

}  // namespace vz

#endif  // VZ_APP_OPTIONS_H_
