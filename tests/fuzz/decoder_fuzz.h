// What the fuzz targets of single decoders share: the first byte picks a variant (a decoder,
// a version), the next two give the member's size, the rest is the packed data; whatever the
// bytes, the decoder ends, hands out no more than the size, and says kOk only with exactly
// the size out.
#ifndef VZ_TESTS_FUZZ_DECODER_FUZZ_H_
#define VZ_TESTS_FUZZ_DECODER_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/decode_io.h"
#include "fuzz/fuzz_check.h"

namespace vz::fuzz {

// `decode(variant, in, size, out)` on the bytes as described above.
template <typename Decode>
void DecodeOneMember(const std::uint8_t* data, std::size_t size, const Decode& decode) {
  if (size < 3) return;
  const std::uint64_t member_size = data[1] | data[2] << 8;
  std::uint64_t out = 0;
  ByteOutput sink = [&](std::string_view bytes) {
    out += bytes.size();
    return true;
  };
  ByteInput in(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
  DecodeStatus status = decode(data[0], in, member_size, sink);
  Require(out <= member_size, "no more than the member's size out");
  Require(status != DecodeStatus::kOk || out == member_size,
          "kOk only with exactly the member's size out");
  Require(status != DecodeStatus::kStopped, "an output that takes all never stops");
}

}  // namespace vz::fuzz

#endif  // VZ_TESTS_FUZZ_DECODER_FUZZ_H_
