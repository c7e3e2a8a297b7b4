// Reads the corpus tables the way the tests look rows up: by file name.
#include "support/corpus.h"

#include <fstream>
#include <sstream>

namespace vz::test {

// Splits tab-separated tables into maps, pairing each field with the header at the same position;
// a file that cannot be opened gives no rows.
std::vector<std::string> SplitFields(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, sep)) fields.push_back(field);
  // getline yields only "a" for "a" and a final separator.
  if (!line.empty() && line.back() == sep) fields.emplace_back();
  return fields;
}

std::map<std::string, TsvRow> ReadTsv(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header = SplitFields(line, '\t');
  std::map<std::string, TsvRow> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> fields = SplitFields(line, '\t');
    TsvRow row;
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    // A later row with the same key replaces the earlier one.
    if (header.size() > 1) rows[row[header[1]]] = row;
  }
  return rows;
}

}  // namespace vz::test
