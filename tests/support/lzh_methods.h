// Test support: what the tests of the -lh2- and -lh3- decoders share. The data of every size
// class that matters, packed by the Java LHA library, decodes to itself; cut short or with a
// byte flipped it never gives more than its size, and kOk only with the whole size.
#ifndef VZ_TESTS_SUPPORT_LZH_METHODS_H_
#define VZ_TESTS_SUPPORT_LZH_METHODS_H_

#include <string_view>

#include "decode/decode_io.h"

namespace vz::test {

using LzhDecoder = DecodeStatus (*)(ByteInput& in, std::uint64_t size, const ByteOutput& out);

// The checks above for `decode` on streams the library packs with `method`; false (after a
// notice) where the library cannot run.
bool CheckOnJlhaStreams(std::string_view method, LzhDecoder decode);

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_LZH_METHODS_H_
