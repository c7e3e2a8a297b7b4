// ZIP's deflate64, bzip2 and LZMA decoders on arbitrary bytes, the first byte (modulo 3)
// picking the decoder: our own deflate64 and the bounds around libbz2 and liblzma.
#include "decode/bzip2.h"
#include "decode/deflate64.h"
#include "decode/lzma.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::DecodeOneMember(data, size,
                            [](std::uint8_t pick, vz::ByteInput& in, std::uint64_t member_size,
                               const vz::ByteOutput& out) {
                              switch (pick % 3) {
                                case 0:
                                  return vz::InflateDeflate64(in, member_size, out);
                                case 1:
                                  return vz::DecodeBzip2(in, member_size, out);
                                default:
                                  return vz::DecodeZipLzma(in, member_size, out);
                              }
                            });
  return 0;
}
