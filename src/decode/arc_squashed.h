// ARC's squashed method (9): dynamic LZW of 9 to 13 bits, with no run-length stage.
#ifndef VZ_DECODE_ARC_SQUASHED_H_
#define VZ_DECODE_ARC_SQUASHED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

DecodeStatus DecodeArcSquashed(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_SQUASHED_H_
