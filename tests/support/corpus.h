// Test support: the shared corpus's tables (MANIFEST.tsv, MATRIX.tsv).
#ifndef VZ_TESTS_SUPPORT_CORPUS_H_
#define VZ_TESTS_SUPPORT_CORPUS_H_

#include <map>
#include <string>
#include <vector>

namespace vz::test {

using TsvRow = std::map<std::string, std::string>;

// Splits at every `sep`; a trailing separator gives a last empty field.
std::vector<std::string> SplitFields(const std::string& line, char sep);

// The rows of a TSV file keyed by their second column, each a map from header to field.
std::map<std::string, TsvRow> ReadTsv(const std::string& path);

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_CORPUS_H_
