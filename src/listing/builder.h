// Turns the candidate text in the description file into an entry's description lines in
// the temporary listing, through the run-long character filter.
#ifndef VZ_LISTING_BUILDER_H_
#define VZ_LISTING_BUILDER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "listing/entry.h"
#include "listing/filter.h"
#include "os/console.h"
#include "os/files.h"

namespace vz {

enum class BuildOutcome { kCompleted, kAborted };

// What a build uses of the run: the console and the keyboard check, the description file it
// reads, the temporary listing it writes, the filter's run-long memory and two settings.
struct BuildContext {
  Console& console;
  const std::function<int()>& check_key;
  InputFile& desc;
  OutputFile& temp;
  CharHistory& history;
  const std::string& desc_file_name;  // as errors name it
  // Opens the description file as `desc`, an empty one made where there is none; false when
  // it cannot be. Asked only where `desc` is not open already, untouched, on the text the
  // entry's search found.
  std::function<bool()> open_desc;
  double desc_lines;
  const std::function<bool()>& stop_requested;  // a stop signal; ends a long read early
};

// Writes the entry's first line and its continuation lines, one for each whole number up
// to `DescLines`, and prints "Successful!"; aborted when Escape is seen after a line. Of the
// description file its first kMaxMemberBytes at most are read, and a stop signal ends the
// text.
BuildOutcome BuildDescription(const ListingEntry& entry, const BuildContext& run);

// Writes the entry's first line and a continuation line for each further line given, with
// the lines as they are and no history read or changed, and prints "Successful!"; aborted
// when Escape is seen after a line.
BuildOutcome WriteReadyLines(const ListingEntry& entry, const std::vector<std::string>& lines,
                             const BuildContext& run);

}  // namespace vz

#endif  // VZ_LISTING_BUILDER_H_
