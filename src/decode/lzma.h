// Members compressed with LZMA (ZIP method 14), through liblzma: the library every LZMA
// reader on the system trusts; the decoder reads the member's own small header and bounds
// the library's work and memory by the member's size.
#ifndef VZ_DECODE_LZMA_H_
#define VZ_DECODE_LZMA_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

// Decodes a ZIP LZMA member's data in `in` (a version, the length of the properties, the
// five property bytes, then the raw LZMA stream, with or without its end marker) into `out`:
// kOk when exactly `size` bytes came out and the stream ended there; kDamaged when it ended
// early, held bad data or would give more; kStopped when `out` refused bytes.
DecodeStatus DecodeZipLzma(ByteInput& in, std::uint64_t size, const ByteOutput& out);

}  // namespace vz

#endif  // VZ_DECODE_LZMA_H_
