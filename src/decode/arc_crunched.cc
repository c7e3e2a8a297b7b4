// The crunched methods differ only in the LZW scheme and whether the run-length stage follows.
#include "decode/arc_crunched.h"

#include "decode/arc_lzw.h"

namespace vz {

DecodeStatus DecodeArcCrunched(int method, ByteInput& in, std::uint64_t size,
                               const ByteOutput& out) {
  switch (method) {
    case 5:
      return DecodeArcHashedLzw(in, ArcLzwHash::kMidSquare, false, size, out);
    case 6:
      return DecodeArcHashedLzw(in, ArcLzwHash::kMidSquare, true, size, out);
    case 7:
      return DecodeArcHashedLzw(in, ArcLzwHash::kMultiply, true, size, out);
    case 8:
      // The leading byte names the largest code size; every archiver wrote 12, and the
      // decoding reads 12 whatever it says.
      in.Get();
      return DecodeArcDynamicLzw(in, 12, true, size, out);
    default:
      return DecodeStatus::kDamaged;
  }
}

}  // namespace vz
