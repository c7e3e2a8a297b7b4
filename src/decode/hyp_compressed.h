// HYP's compressed ("HP") members: a dictionary of byte pairs coded under adaptive prefix
// codes, decoded from the member's bytes alone.
#ifndef VZ_DECODE_HYP_COMPRESSED_H_
#define VZ_DECODE_HYP_COMPRESSED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// True for the header versions (BCD, 0x25 = 2.5) whose coding this decoder knows.
bool HypVersionDecodable(std::uint8_t version);

// Decodes a compressed member of original size `size`, written by HYP `version`, from `in`
// into `out`. kOk only when exactly `size` bytes came out. The member's checksum covers the
// packed bytes only, so the caller checks it before decoding; nothing checks what came out.
DecodeStatus DecodeHypCompressed(ByteInput& in, std::uint8_t version, std::uint64_t size,
                                 const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_HYP_COMPRESSED_H_
