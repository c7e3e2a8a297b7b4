// Reduced members (ZIP methods 2 to 5): byte runs copied from up to 4 KB back, escaped with
// byte 144, the escaped stream then coded by sets of likely followers of each byte.
#ifndef VZ_DECODE_UNREDUCE_H_
#define VZ_DECODE_UNREDUCE_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes `size` bytes of a stream reduced with compression factor `factor` (1 to 4, the
// method less 1) from `in` into `out`.
DecodeStatus Unreduce(ByteInput& in, std::uint64_t size, int factor, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_UNREDUCE_H_
