// Imploded members (ZIP method 6): a 4 KB or 8 KB sliding window whose literals, lengths and
// distances are coded with Shannon-Fano trees stored at the member's start.
#ifndef VZ_DECODE_EXPLODE_H_
#define VZ_DECODE_EXPLODE_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// How a member was imploded, from its general-purpose flags.
struct ImplodeKind {
  bool large_window = false;  // flag bit 1: 8 KB, else 4 KB
  bool literal_tree = false;  // flag bit 2: three trees, literals coded too
};

// Decodes `size` bytes of an imploded stream from `in` into `out`.
DecodeStatus Explode(ByteInput& in, std::uint64_t size, ImplodeKind kind, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_EXPLODE_H_
