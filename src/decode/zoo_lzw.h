// The LZW coding of ZOO's method 1, decoded on its own so that the ZOO reader (and a fuzz
// target) can hand it any member's packed bytes.
#ifndef VZ_DECODE_ZOO_LZW_H_
#define VZ_DECODE_ZOO_LZW_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes ZOO method 1 from `in` into `out` until `size` bytes came out: codes of 9 to 13
// bits, lowest bit first; 256 clears the table (back to 9 bits), 257 ends the data; the
// first free code is 258, and the width grows by one bit each time the next free code
// reaches a power of two, up to 13 bits (8192 codes; a full table takes no more entries).
// kDamaged when the data ends, or the end code comes, before `size` bytes, or a code names
// an entry not yet made; kStopped when `out` refused bytes. Never more than `size` bytes.
DecodeStatus DecodeZooLzw(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ZOO_LZW_H_
