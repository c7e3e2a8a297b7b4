// The run's settings and the command-line rules that produce them: the arguments are read
// as one command-line text with its own word rules, and sysops' scripts depend on them.
#ifndef VZ_APP_SETTINGS_H_
#define VZ_APP_SETTINGS_H_

#include <span>
#include <string>
#include <string_view>

namespace vz {

inline constexpr double kDefaultDescLines = 5;
inline constexpr double kMinDescLines = 1;
inline constexpr double kMaxDescLines = 16;

struct RunSettings {
  std::string FileList;
  std::string DiskDir;  // always ends in a backslash
  double DescLines = kDefaultDescLines;
  std::string BaseName;
  std::string BackupName;
  std::string TempName;
  std::string WorkDirName = "$VUKWDIR";
  std::string DescFileName = "$VUKDESC";
  bool diz = false;      // --diz: FILE_ID.DIZ or DESC.SDI before the patterns
  bool tidy = false;     // --tidy: a text found is flowed into lines by the tidy rules
  bool deep = false;     // --deep: texts by other names, inner archives, source comments
  int jobs = 0;          // --jobs: extractions at once, 1..kMaxJobs; 0 when not given
  bool dry_run = false;  // --dry-run: the new listing stays in TempName, nothing replaced
  bool verbose = false;  // --verbose: a reason for every entry tried, and a summary
};

struct CommandWords {
  std::string Args[3];
  int ArgCount = 0;
};

// The command-line text rebuilt from argv: the arguments joined by one space each, so an
// empty argument still separates.
std::string JoinArguments(std::span<const char* const> args);

// Splits the command-line text into words by the DOS rules (capitals, codes 33-111 kept,
// spaces separate, every other character dropped).
CommandWords SplitWords(std::string_view text);

// The numeric value of a word read from its start (decimal with E/D exponent, &H hex,
// &O or & octal as signed 16-bit); 0 when it does not begin with a number.
double ReadNumber(std::string_view word);

// `DescLines` from the words: the default for two words, else word 3 clamped to
// kMinDescLines..kMaxDescLines.
double SettleDescLines(const CommandWords& words);

// Fills `BaseName`, `BackupName` and `TempName` from `FileList`.
void DeriveNames(RunSettings* settings);

}  // namespace vz

#endif  // VZ_APP_SETTINGS_H_
