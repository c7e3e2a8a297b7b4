// Turns the candidate text in the description file into an entry's description lines in
// the temporary listing, through the run-long character filter.
#ifndef VZ_LISTING_BUILDER_H_
#define VZ_LISTING_BUILDER_H_

#include "app/run_context.h"
#include "listing/entry.h"

namespace vz {

enum class BuildOutcome { kCompleted, kAborted };

// Writes the entry's first line and its continuation lines, one for each whole number up
// to `DescLines`, and prints "Successful!"; aborted when Escape is seen after a line.
BuildOutcome BuildDescription(const ListingEntry& entry, RunContext& run);

}  // namespace vz

#endif  // VZ_LISTING_BUILDER_H_
