// ARJ's fastest method (4) is an LZ77 of its own: no Huffman tables, each length and
// distance a count of one-bits that picks a width, then that many bits.
#ifndef VZ_DECODE_ARJ_FASTEST_H_
#define VZ_DECODE_ARJ_FASTEST_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes one member packed with ARJ method 4 from `in` (its packed bytes) into `out`,
// stopping at `size` bytes: kOk when exactly `size` bytes came out of whole codes.
DecodeStatus DecodeArjFastest(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARJ_FASTEST_H_
