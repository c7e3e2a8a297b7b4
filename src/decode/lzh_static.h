// The static-Huffman LZ77 coding shared by LZH's -lh4- to -lh7-, ARJ's methods 1 to 3 and
// ZOO's -lh5-: one decoder, told the few numbers in which those formats differ.
//
// Use:
//   #include "decode/lzh_static.h"
//   DecodeStatus DecodeLzhStatic(ByteInput& in, std::uint64_t size,
//                                const LzhStaticParams& params, const ByteOutput& out);
// with kLh4, kLh5, kLh6, kLh7 or kArjStatic as `params`. It returns kOk when exactly `size`
// bytes came out (the caller checks the member's CRC over what `out` received).
#ifndef VZ_DECODE_LZH_STATIC_H_
#define VZ_DECODE_LZH_STATIC_H_

#include <cstddef>
#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// What differs between the formats that use the coding.
struct LzhStaticParams {
  std::size_t window;       // how far back a copy may reach, in bytes
  int position_codes;       // symbols of the position tree
  int position_count_bits;  // bits that give how many position code lengths follow
};

inline constexpr LzhStaticParams kLh4{std::size_t{1} << 12, 14, 4};
inline constexpr LzhStaticParams kLh5{std::size_t{1} << 13, 14, 4};
inline constexpr LzhStaticParams kLh6{std::size_t{1} << 15, 16, 5};
inline constexpr LzhStaticParams kLh7{std::size_t{1} << 16, 17, 5};
// ARJ methods 1 to 3: the -lh6-/-lh7- coding over a 26,624-byte window.
inline constexpr LzhStaticParams kArjStatic{26624, 17, 5};

// Decodes one member's packed bytes `in` into `out`, stopping after `size` bytes. kDamaged
// when the data ends before `size` bytes came out, holds an impossible code table or a copy
// reaching beyond the window; kStopped when `out` refused bytes. The dictionary starts as
// spaces, so a copy reaching before the first byte gives spaces.
DecodeStatus DecodeLzhStatic(ByteInput& in, std::uint64_t size, const LzhStaticParams& params,
                             const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_LZH_STATIC_H_
