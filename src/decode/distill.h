// PAK's distilled members (method 11): an LZ77 coding under a prefix code the member carries,
// decoded from the member's bytes alone.
#ifndef VZ_DECODE_DISTILL_H_
#define VZ_DECODE_DISTILL_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes a distilled member of original size `size` from `in` into `out`. kOk only when
// exactly `size` bytes came out; the caller checks the member's CRC.
DecodeStatus DecodeDistilled(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_DISTILL_H_
