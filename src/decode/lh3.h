// LZH's -lh3-: LZ77 over an 8 KB window in blocks of static Huffman codes, as LHarc's
// successors first wrote them: one code for literals and lengths (3 to 287), its lengths
// given one by one, and one for the upper seven bits of a position, given the same way or
// taken from a code the format fixes.
#ifndef VZ_DECODE_LH3_H_
#define VZ_DECODE_LH3_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes one member's packed bytes `in` into `out`, stopping after `size` bytes: kOk when
// exactly `size` bytes came out, kDamaged when the data ended first, held an impossible code
// or a copy reaching beyond the window, kStopped when `out` refused bytes. The window starts
// as spaces.
DecodeStatus DecodeLh3(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_LH3_H_
