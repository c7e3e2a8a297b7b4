// The run-length stage that ARC's packed, squeezed and crunched methods put their output
// through: 0x90 followed by a count n repeats the byte before it to n copies in all, and 0x90
// followed by 0 is one literal 0x90 (which leaves the byte to repeat as it was).
#ifndef VZ_DECODE_ARC_RUN_LENGTH_H_
#define VZ_DECODE_ARC_RUN_LENGTH_H_

#include <cstdint>

#include "decode/decode_io.h"

namespace vz {

class ArcRunLength {
 public:
  explicit ArcRunLength(OutWindow& out) : out_(out) {}

  // Takes one byte of the encoded stream; false when the output refused what came out.
  bool Put(std::uint8_t byte) {
    if (counting_) {
      counting_ = false;
      if (byte == 0) return out_.Put(kMarker);
      for (int i = 1; i < byte && !out_.full(); ++i) {
        if (!out_.Put(last_)) return false;
      }
      return true;
    }
    if (byte == kMarker) {
      counting_ = true;
      return true;
    }
    last_ = byte;
    return out_.Put(byte);
  }

 private:
  static constexpr std::uint8_t kMarker = 0x90;

  OutWindow& out_;
  std::uint8_t last_ = 0;  // a count before any byte repeats zeros
  bool counting_ = false;
};

}  // namespace vz

#endif  // VZ_DECODE_ARC_RUN_LENGTH_H_
