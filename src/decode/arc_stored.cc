// Stored members are copied in large pieces, never byte by byte.
#include "decode/arc_stored.h"

#include <algorithm>
#include <vector>

namespace vz {

DecodeStatus DecodeArcStored(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  std::vector<char> buffer(64 * 1024);
  std::uint64_t done = 0;
  while (done < size) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size()));
    std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) return DecodeStatus::kDamaged;
    if (!out(std::string_view(buffer.data(), got))) return DecodeStatus::kStopped;
    done += got;
  }
  return DecodeStatus::kOk;
}

}  // namespace vz
