// ZOO members carry a CRC-16 of their data, but the one ZOO reader here writes a damaged
// member without a word: the files it left are checked against the archive's own directory.
#ifndef VZ_PLATFORM_ZOO_H_
#define VZ_PLATFORM_ZOO_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vz {

// CRC-16 as ZOO (and ARC, LZH) compute it: reflected polynomial 0xA001, starting at `crc`.
std::uint16_t Crc16Arc(std::string_view bytes, std::uint16_t crc = 0);

// True when every non-empty regular file below `stage` has the size and CRC of a member in
// the directory of the ZOO archive `archive`; false for any other file or an unreadable
// directory.
bool ZooFilesIntact(const std::string& archive, const std::string& stage);

}  // namespace vz

#endif  // VZ_PLATFORM_ZOO_H_
