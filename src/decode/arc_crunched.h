// ARC's crunched methods: 5 (hashed 12-bit LZW), 6 (the same into the run-length stage), 7
// (the same with the newer hash) and 8 (dynamic LZW of 9 to 12 bits into the run-length
// stage, after one byte giving the largest code size).
#ifndef VZ_DECODE_ARC_CRUNCHED_H_
#define VZ_DECODE_ARC_CRUNCHED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// `method` is 5, 6, 7 or 8; anything else is damaged.
DecodeStatus DecodeArcCrunched(int method, ByteInput& in, std::uint64_t size,
                               const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_CRUNCHED_H_
