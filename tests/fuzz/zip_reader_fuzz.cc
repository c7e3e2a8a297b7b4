// The ZIP reader on arbitrary bytes: every member listed and decoded.
#include "archive/zip.h"
#include "fuzz/reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::ReadEveryMember(vz::ZipReader(), data, size, true);
  return 0;
}
