// Raw deflate streams as zlib writes them, for the tests of what reads deflate (and
// deflate64, where the two formats agree).
#ifndef VZ_TESTS_SUPPORT_RAW_DEFLATE_H_
#define VZ_TESTS_SUPPORT_RAW_DEFLATE_H_

#include <string>
#include <string_view>

namespace vz::test {

// `data` deflated at `level`, with no zlib header or trailer.
std::string RawDeflate(std::string_view data, int level = 9);

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_RAW_DEFLATE_H_
