// LZH's -lh1-: LZ77 over a 4 KB window whose literals and lengths are coded with a Huffman
// tree that adapts after every symbol, and whose positions have a fixed code for their upper
// six bits.
//
// Use:
//   #include "decode/lh1.h"
//   DecodeStatus DecodeLh1(ByteInput& in, std::uint64_t size, const ByteOutput& out);
#ifndef VZ_DECODE_LH1_H_
#define VZ_DECODE_LH1_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes one member's packed bytes `in` into `out`, stopping after `size` bytes: kOk when
// exactly `size` bytes came out, kDamaged when the data ended first, kStopped when `out`
// refused bytes. The window starts as spaces.
DecodeStatus DecodeLh1(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_LH1_H_
