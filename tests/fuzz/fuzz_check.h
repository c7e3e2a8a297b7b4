// What every fuzz target shares: a property that fails must stop the fuzzer with a stack
// trace and keep the input, as a sanitizer report does, so a broken rule is a finding too.
#ifndef VZ_TESTS_FUZZ_FUZZ_CHECK_H_
#define VZ_TESTS_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace vz::fuzz {

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace vz::fuzz

#endif  // VZ_TESTS_FUZZ_FUZZ_CHECK_H_
