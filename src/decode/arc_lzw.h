// The two LZW schemes of ARC, shared by the crunched and squashed methods: the dynamic one
// (codes growing from 9 bits, a clear code) and the older hashed one (fixed 12-bit codes whose
// table places each new string where a hash of it falls).
#ifndef VZ_DECODE_ARC_LZW_H_
#define VZ_DECODE_ARC_LZW_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Codes of 9 bits up to `max_bits` (12 or 13 in ARC, up to 16 in the Acorn variant's
// compress), lowest bit first; 256 clears the table.
// Codes go in groups of eight: when the code size changes, the rest of the current group is
// padding at the old size. With `run_length` the strings go through the run-length stage.
DecodeStatus DecodeArcDynamicLzw(ByteInput& in, int max_bits, bool run_length, std::uint64_t size,
                                 const ByteOutput& out);

// Where the hashed table places a string: the older mid-square hash or the newer
// multiplicative one.
enum class ArcLzwHash { kMidSquare, kMultiply };

// Fixed 12-bit codes, highest bit first, into a table of 4096 strings that is never cleared.
DecodeStatus DecodeArcHashedLzw(ByteInput& in, ArcLzwHash hash, bool run_length, std::uint64_t size,
                                const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_LZW_H_
