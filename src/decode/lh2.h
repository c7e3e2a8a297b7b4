// LZH's -lh2-: LZ77 over an 8 KB window, literals and lengths (3 to 287) coded with a Huffman
// tree that adapts after every symbol, and the upper seven bits of a position with a second
// adaptive tree that gains a leaf for every 64 bytes decoded, up to 128.
#ifndef VZ_DECODE_LH2_H_
#define VZ_DECODE_LH2_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes one member's packed bytes `in` into `out`, stopping after `size` bytes: kOk when
// exactly `size` bytes came out, kDamaged when the data ended first or held a copy reaching
// beyond the window, kStopped when `out` refused bytes. The window starts as spaces.
DecodeStatus DecodeLh2(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_LH2_H_
