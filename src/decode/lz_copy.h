// The copy both old ZIP window methods make: reaching back before the member's first byte
// gives zeros, as the window started out zero-filled when these methods were made.
#ifndef VZ_DECODE_LZ_COPY_H_
#define VZ_DECODE_LZ_COPY_H_

#include <cstddef>

#include "decode/decode_io.h"

namespace vz {

// Copies `length` bytes from `distance` back; false when the window refused the copy or the
// output refused the bytes.
inline bool CopyFromZeroFilled(OutWindow& window, std::size_t distance, std::size_t length) {
  while (length > 0 && distance > window.produced() && !window.full()) {
    if (!window.Put(0)) return false;
    --length;
  }
  return length == 0 || window.full() || window.Copy(distance, length);
}

}  // namespace vz

#endif  // VZ_DECODE_LZ_COPY_H_
