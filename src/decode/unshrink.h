// Shrunk members (ZIP method 1): LZW with codes of 9 to 13 bits, the code size raised and the
// tree's leaves cleared only when the stream says so.
#ifndef VZ_DECODE_UNSHRINK_H_
#define VZ_DECODE_UNSHRINK_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes `size` bytes of a shrunk stream from `in` into `out`.
DecodeStatus Unshrink(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_UNSHRINK_H_
