// LZH's -lh2- and -lh3- decoders on arbitrary bytes, the first byte's lowest bit picking the
// decoder: the adaptive trees of -lh2- and the code tables of -lh3-.
#include "decode/lh2.h"
#include "decode/lh3.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::DecodeOneMember(data, size,
                            [](std::uint8_t pick, vz::ByteInput& in, std::uint64_t member_size,
                               const vz::ByteOutput& out) {
                              return pick & 1 ? vz::DecodeLh3(in, member_size, out)
                                              : vz::DecodeLh2(in, member_size, out);
                            });
  return 0;
}
