// Builds listing lines the way PCBoard lays them out.
#include "support/listing.h"

namespace vz::test {

std::string EntryLine(std::string_view name, std::string_view description) {
  std::string line(name);
  line.resize(12, ' ');
  line += "     1234  01-16-93";
  if (!description.empty()) line += "  " + std::string(description);
  return line;
}

std::string EntryHead(std::string_view name) { return EntryLine(name) + "  "; }

}  // namespace vz::test
