// Getting a text that may describe an entry into the description file: the listed file
// itself for UNP entries, or the best-named file inside the listed archive.
#ifndef VZ_CANDIDATE_CANDIDATE_H_
#define VZ_CANDIDATE_CANDIDATE_H_

#include <string>
#include <string_view>

#include "app/run_context.h"
#include "listing/entry.h"

namespace vz {

enum class CandidateOutcome { Ready, NotFound, Skipped, Aborted };

struct ArchiverRow {
  std::string_view extension;  // compared whole and case-sensitively
  std::string_view prefix;     // the command words, ending in one space
};

inline constexpr ArchiverRow ArchiverTable[] = {
    {"ZIP", "PKUNZIP "}, {"ARJ", "ARJ E "},    {"LZH", "LZH E "}, {"ARC", "PKUNPAK -R "},
    {"PAK", "PAK E "},   {"HYP", "HYPER -X "}, {"ZOO", "ZOO E "},
};

// Tried in order; "!" stands for the entry's initial; "STOP" ends the list.
inline constexpr std::string_view CandidatePatterns[] = {
    "ZEDA*.*", "!*.MAN", "!*.DOC", "!*.TXT",  "!*.NFO", "*.MAN",
    "*.DOC",   "*.TXT",  "*.NFO",  "READ*.*", "STOP",
};

// False for a name that could make a command reach beyond the listed file.
bool IsSafeFileName(std::string_view name);

// `DiskDir` as the commands inside the work directory must spell it: a relative one is
// taken from the directory current at start, one level up.
std::string DiskDirFromWorkDir(std::string_view disk_dir);

CandidateOutcome AcquireCandidate(const ListingEntry& entry, RunContext& run);

}  // namespace vz

#endif  // VZ_CANDIDATE_CANDIDATE_H_
