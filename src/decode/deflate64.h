// ZIP's deflate64 (method 9): deflate over a 64 KB window, the last length code taking 16
// extra bits and two more distance codes reaching beyond 32 KB. zlib has no decoder for it,
// so this is our own, on the one bit reader.
#ifndef VZ_DECODE_DEFLATE64_H_
#define VZ_DECODE_DEFLATE64_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes the deflate64 stream in `in` into `out`: kOk when its last block ended with
// exactly `size` bytes out; kDamaged when it ended early, held an impossible code, a copy
// reaching before the first byte, or would give more than `size`; kStopped when `out`
// refused bytes.
DecodeStatus InflateDeflate64(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_DEFLATE64_H_
