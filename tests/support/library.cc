// Test support: CP/M libraries.
#include "support/library.h"

#include "support/le_bytes.h"

namespace vz::test {

const std::string kSqueezedAba(
    "\x76\xFF\xC4\x00"
    "ABA.TXT\0"
    "\x02\x00\x01\x00\xFF\xFE\xBE\xFF\xBD\xFF\x48",
    23);

std::string Library(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string directory(128, '\xFF'), data;
  auto entry = [&](std::size_t i, const std::string& name11, std::size_t index, std::size_t sectors,
                   std::size_t pad) {
    std::string e(32, '\0');
    e.replace(1, 11, name11);
    e.replace(12, 4, Le16Bytes(index) + Le16Bytes(sectors));
    e[26] = static_cast<char>(pad);
    directory.replace(32 * i, 32, e);
  };
  entry(0, "           ", 0, 1, 0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& [name, bytes] = members[i];
    std::size_t sectors = (bytes.size() + 127) / 128;
    entry(i + 1, name, 1 + data.size() / 128, sectors, sectors * 128 - bytes.size());
    data += bytes + std::string(sectors * 128 - bytes.size(), '\x1A');
  }
  return directory + data;
}

}  // namespace vz::test
