// Test support: listing lines laid out in the PCBoard columns.
#ifndef VZ_TESTS_SUPPORT_LISTING_H_
#define VZ_TESTS_SUPPORT_LISTING_H_

#include <string>
#include <string_view>

namespace vz::test {

// An entry line: name in columns 1-12, size in 14-21, date in 24-31, then the description
// from column 34 (none: a blank entry of 31 columns).
std::string EntryLine(std::string_view name, std::string_view description = {});

// The first 33 columns of a blank entry as the new listing carries them.
std::string EntryHead(std::string_view name);

inline const std::string kContinuationHead = std::string(31, ' ') + "| ";

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_LISTING_H_
