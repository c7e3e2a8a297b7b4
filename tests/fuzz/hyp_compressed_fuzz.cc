// HYP's compressed-member decoder on arbitrary bytes, the first byte the header's version.
#include "decode/hyp_compressed.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::DecodeOneMember(data, size,
                            [](std::uint8_t version, vz::ByteInput& in, std::uint64_t member_size,
                               const vz::ByteOutput& out) {
                              return vz::DecodeHypCompressed(in, version, member_size, out);
                            });
  return 0;
}
