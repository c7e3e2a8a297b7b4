// Deflated members (ZIP method 8) through zlib's raw inflate: zlib is already what every
// deflate reader on the system trusts, so the decoder is only the bounds around it.
#ifndef VZ_DECODE_INFLATE_H_
#define VZ_DECODE_INFLATE_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Inflates the raw deflate stream in `in` into `out`: kOk when the stream ended with exactly
// `size` bytes out; kDamaged when it ended early, held bad data or would give more than `size`.
DecodeStatus Inflate(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_INFLATE_H_
