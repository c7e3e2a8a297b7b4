// Members compressed with bzip2 (ZIP method 12), through libbz2: the library every bzip2
// reader on the system trusts, so the decoder is only the bounds around it.
#ifndef VZ_DECODE_BZIP2_H_
#define VZ_DECODE_BZIP2_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes the bzip2 stream in `in` into `out`: kOk when the stream ended with exactly `size`
// bytes out; kDamaged when it ended early, held bad data or would give more than `size`;
// kStopped when `out` refused bytes.
DecodeStatus DecodeBzip2(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_BZIP2_H_
