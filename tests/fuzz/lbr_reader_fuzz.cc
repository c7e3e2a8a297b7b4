// The CP/M library reader on arbitrary bytes: every member listed and decoded.
#include "archive/lbr.h"
#include "fuzz/reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vz::fuzz::ReadEveryMember(vz::LbrReader(), data, size);
  return 0;
}
