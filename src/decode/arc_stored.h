// ARC's stored methods (1, the old header without an original size, and 2): the member's
// bytes as they are, cut at the original size.
#ifndef VZ_DECODE_ARC_STORED_H_
#define VZ_DECODE_ARC_STORED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

DecodeStatus DecodeArcStored(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_STORED_H_
