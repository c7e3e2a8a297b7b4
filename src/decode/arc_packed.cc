// The packed method reads its input a buffer at a time and stops once the original size is
// out: whatever follows in the member is not looked at.
#include "decode/arc_packed.h"

#include <vector>

#include "decode/arc_run_length.h"

namespace vz {

DecodeStatus DecodeArcPacked(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  OutWindow window(out, 1, size);
  ArcRunLength runs(window);
  std::vector<char> buffer(64 * 1024);
  while (!window.full()) {
    std::size_t got = in.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !window.full(); ++i) {
      if (!runs.Put(static_cast<std::uint8_t>(buffer[i]))) return DecodeStatus::kStopped;
    }
  }
  return window.Finish();
}

}  // namespace vz
