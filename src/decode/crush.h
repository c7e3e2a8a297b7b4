// PAK's crushed members (method 10): an adaptive LZW whose output is then run-length packed,
// decoded from the member's bytes alone.
#ifndef VZ_DECODE_CRUSH_H_
#define VZ_DECODE_CRUSH_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes a crushed member of original size `size` from `in` into `out`. kOk only when
// exactly `size` bytes came out; the caller checks the member's CRC.
DecodeStatus DecodeCrushed(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_CRUSH_H_
