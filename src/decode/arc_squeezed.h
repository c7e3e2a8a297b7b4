// ARC's squeezed method (4): a Huffman code whose tree is stored at the front of the member,
// decoded into the run-length stage.
#ifndef VZ_DECODE_ARC_SQUEEZED_H_
#define VZ_DECODE_ARC_SQUEEZED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

DecodeStatus DecodeArcSqueezed(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_SQUEEZED_H_
