// Test support: LZH archives written by the Java LHA library Debian packages (libjlha-java),
// the one Debian tool that writes -lh2- and -lh3-, through tests/support/MakeLzh.java.
#ifndef VZ_TESTS_SUPPORT_JLHA_H_
#define VZ_TESTS_SUPPORT_JLHA_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vz::test {

// Why the library cannot be run here (java or the library missing), for a test's skip; empty
// when it can.
std::string WhyNoJlha();

// Writes `archive`: each file of `files` (name -> bytes) packed with `method` (e.g. "-lh2-"),
// in one folder of its own; false when the library failed.
bool MakeJlhaArchive(const std::string& archive, std::string_view method,
                     const std::map<std::string, std::string>& files);

// The packed stream of `data` alone, as the library packs it with `method`; nullopt when
// the library failed or stored the data instead (as it does where packing would not gain).
std::optional<std::string> JlhaPacked(std::string_view method, std::string_view data);

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_JLHA_H_
