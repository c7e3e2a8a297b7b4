// Squashing is the dynamic LZW with one more bit and the run-length stage left out.
#include "decode/arc_squashed.h"

#include "decode/arc_lzw.h"

namespace vz {

DecodeStatus DecodeArcSquashed(ByteInput& in, std::uint64_t size, const ByteOutput& out) {
  return DecodeArcDynamicLzw(in, 13, false, size, out);
}

}  // namespace vz
