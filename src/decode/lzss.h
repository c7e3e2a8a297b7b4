// LZH's two plain LZSS methods, -lzs- and -lz5-: literals and copies out of a ring
// dictionary, no entropy coding. A copy names an absolute place in the ring, not a distance,
// and the ring starts filled, so a copy may take bytes that were never written.
//
// Use:
//   #include "decode/lzss.h"
//   DecodeStatus DecodeLzs(ByteInput& in, std::uint64_t size, const ByteOutput& out);
//   DecodeStatus DecodeLz5(ByteInput& in, std::uint64_t size, const ByteOutput& out);
#ifndef VZ_DECODE_LZSS_H_
#define VZ_DECODE_LZSS_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// -lzs-: a 2 KB ring of spaces, written from place 2031. Bits highest first: 1 and 8 bits are
// a literal; 0, 11 bits of place and 4 of length (plus 2) a copy.
DecodeStatus DecodeLzs(ByteInput& in, std::uint64_t size, const ByteOutput& out);

// -lz5-: a 4 KB ring holding runs of 13 of every byte value, the values rising and falling,
// zeros and spaces, written from place 4078. A flag byte gives the next eight items, lowest
// bit first: 1 a literal byte; 0 two bytes, the low 8 bits of the place, then its high 4 bits
// in the upper half and the length (plus 3) in the lower.
DecodeStatus DecodeLz5(ByteInput& in, std::uint64_t size, const ByteOutput& out);

// Both: kOk when exactly `size` bytes came out, kDamaged when the input ended first, kStopped
// when `out` refused bytes.

}  // namespace vz

#endif  // VZ_DECODE_LZSS_H_
