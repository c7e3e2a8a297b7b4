// PAK's crushed and distilled decoders on arbitrary bytes, the first byte's lowest bit picking
// the decoder.
#include "decode/crush.h"
#include "decode/distill.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::DecodeOneMember(data, size,
                            [](std::uint8_t pick, vz::ByteInput& in, std::uint64_t member_size,
                               const vz::ByteOutput& out) {
                              return pick & 1 ? vz::DecodeDistilled(in, member_size, out)
                                              : vz::DecodeCrushed(in, member_size, out);
                            });
  return 0;
}
