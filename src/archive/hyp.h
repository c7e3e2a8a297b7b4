// No extractor for HYP archives exists on Linux, so we read them ourselves, in-process. Only
// stored members can be taken out: no public description of the compressed method exists.
#ifndef VZ_ARCHIVE_HYP_H_
#define VZ_ARCHIVE_HYP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "os/descriptors.h"

namespace vz {

struct HypReport {
  int written = 0;     // stored members written
  int compressed = 0;  // compressed members passed over
};

// Writes the stored members of `archive` into the folder `dest`, each under the last
// component of its name. Folders, members with an unsafe name, a wrong size or a wrong
// checksum are passed over; reading stops at the first bytes that are not a member header.
// False only when `dest` cannot be opened; `err` then says why.
bool ExtractHyp(const Fd& archive, const std::string& dest, HypReport* report, std::string* err);

// The member checksum: a 32-bit sum, rotated left by one after each byte is added.
std::uint32_t HypChecksum(std::uint32_t sum, std::string_view data);

}  // namespace vz

#endif  // VZ_ARCHIVE_HYP_H_
