// Test support: CP/M libraries built byte by byte, since no Debian tool writes one.
#ifndef VZ_TESTS_SUPPORT_LIBRARY_H_
#define VZ_TESTS_SUPPORT_LIBRARY_H_

#include <string>
#include <utility>
#include <vector>

namespace vz::test {

// A library of `members` (each an 11-character directory name, "README  TXT", and the bytes
// as stored): the directory in one sector, then each member in sectors of its own, the last
// padded with Ctrl-Z and its pad count recorded. No CRC is recorded.
std::string Library(const std::vector<std::pair<std::string, std::string>>& members);

// "ABA" squeezed under the name ABA.TXT: a tree of two nodes (A 00, B 01, the end 1).
extern const std::string kSqueezedAba;

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_LIBRARY_H_
