// Getting a text that may describe an entry into the description file: the listed file
// itself for UNP entries, or the best-named file inside the listed archive.
#ifndef VZ_CANDIDATE_CANDIDATE_H_
#define VZ_CANDIDATE_CANDIDATE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/interpreter.h"
#include "dos/wildcard.h"
#include "listing/entry.h"
#include "os/console.h"
#include "os/files.h"

namespace vz {

enum class CandidateOutcome { kReady, kNotFound, kSkipped, kAborted };

// What acquisition uses of the run: the console and the keyboard check, the gateway its
// command lines go to, the description file it opens when a text is ready, and the settings.
struct AcquireContext {
  Console& console;
  const std::function<int()>& check_key;
  CommandGateway& gateway;
  InputFile& desc;
  const std::string& disk_dir;  // ends in a backslash
  const std::string& desc_file_name;
  bool diz;           // FILE_ID.DIZ and DESC.SDI are tried before the patterns
  bool tidy;          // a text found is made into lines here, by the --tidy rules
  bool deep;          // texts by other names, archives inside the archive, source comments
  double desc_lines;  // how many lines a text made here may give
  // kReady with a text made into lines here (--diz, --tidy): its lines; else empty.
  std::vector<std::string>& ready_lines;
  bool& from_author;                            // kReady from FILE_ID.DIZ or DESC.SDI
  const std::function<bool()>& stop_requested;  // a stop signal arrived: no text is taken
  // For the operator: kReady, where the text came from (a member's name, "the file itself");
  // kNotFound, why none was found.
  std::string& source;
};

// Tried in order with --diz, before the patterns.
inline constexpr std::string_view kAuthorFileNames[] = {"FILE_ID.DIZ", "DESC.SDI"};

// Tried in order; "!" stands for the entry's initial.
inline constexpr std::string_view CandidatePatterns[] = {
    "ZEDA*.*", "!*.MAN", "!*.DOC", "!*.TXT", "!*.NFO",
    "*.MAN",   "*.DOC",  "*.TXT",  "*.NFO",  "READ*.*",
};

// With --deep, tried in order when the patterns find nothing: the first member, in the
// archive's order, that an item names and that is a text. `*` stands for any characters, a
// dot among them; "*." is a name with no extension.
inline constexpr std::string_view kOtherTextNames[] = {
    "*.ME",  "*.1ST",    "*.NOW", "*.FAQ",  "*.INF",     "*.LST",    "*.ASC",
    "READ*", "LICENSE*", "INFO*", "ABOUT*", "WHATSNEW*", "HISTORY*", "*.",
};

// With --deep, how many members of other names an archive keeps beside those the search
// names: any of them may be an archive inside the archive.
inline constexpr std::size_t kDeepOtherMembers = 4096;

// Whether `name` is one that `item` of kOtherTextNames names, case ignored.
bool OtherTextNameMatches(std::string_view item, std::string_view name);

// CandidatePatterns as wildcards that match what each matches for some entry: "!" stands
// for any initial.
std::vector<Wildcard> SearchWildcards();

// False for a name that could make a command reach beyond the listed file.
bool IsSafeFileName(std::string_view name);

// `DiskDir` as the commands inside the work directory must spell it: a relative one is
// taken from the directory current at start, one level up.
std::string DiskDirFromWorkDir(std::string_view disk_dir);

// The command line that extracts the entry's archive, when acquisition would take the
// extraction path for it; nullopt for an UNP entry and for one it skips.
std::optional<std::string> ExtractionCommand(const ListingEntry& entry, std::string_view disk_dir);

CandidateOutcome AcquireCandidate(const ListingEntry& entry, const AcquireContext& run);

}  // namespace vz

#endif  // VZ_CANDIDATE_CANDIDATE_H_
