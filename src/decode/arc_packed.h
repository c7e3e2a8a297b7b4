// ARC's packed method (3): the member's bytes through the run-length stage alone.
#ifndef VZ_DECODE_ARC_PACKED_H_
#define VZ_DECODE_ARC_PACKED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

DecodeStatus DecodeArcPacked(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_PACKED_H_
