// Test support: the description builder run over a text held in memory, on real files, so
// the filter's rules are checked through the loop that writes every listing.
#ifndef VZ_TESTS_SUPPORT_BUILD_H_
#define VZ_TESTS_SUPPORT_BUILD_H_

#include <string>
#include <string_view>
#include <vector>

#include "listing/filter.h"

namespace vz::test {

// The line texts BuildDescription writes for a blank entry whose description file holds
// `text`: one for each whole n with 1 <= n <= desc_lines, the columns before each text cut
// off. `history` carries over from build to build as in a run.
std::vector<std::string> BuiltLines(std::string_view text, CharHistory& history, double desc_lines);

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_BUILD_H_
