// ARC's squeezed method (4): a Huffman code whose tree is stored at the front of the member,
// decoded into the run-length stage; CP/M's squeezed files are the same code.
#ifndef VZ_DECODE_ARC_SQUEEZED_H_
#define VZ_DECODE_ARC_SQUEEZED_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

DecodeStatus DecodeArcSqueezed(ByteInput& in, std::uint64_t size, const ByteOutput& out);

// A squeezed file of CP/M (in a library), whose header records no size: the same code, which
// must end with its end code within `limit` bytes of output. kOk once the end code came.
DecodeStatus DecodeSqueezedToEnd(ByteInput& in, std::uint64_t limit, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_ARC_SQUEEZED_H_
