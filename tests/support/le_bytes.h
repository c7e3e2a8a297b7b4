// Archives that tests build byte by byte write their little-endian fields through these (the
// readers read them through decode/fields.h). Header-only, so that the fixture generator,
// which links nothing of the program, shares them.
#ifndef VZ_TESTS_SUPPORT_LE_BYTES_H_
#define VZ_TESTS_SUPPORT_LE_BYTES_H_

#include <cstdint>
#include <string>

namespace vz::test {

// The low `bytes` bytes of `v`, lowest first.
inline std::string LeBytes(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}
inline std::string Le16Bytes(std::uint64_t v) { return LeBytes(v, 2); }
inline std::string Le32Bytes(std::uint64_t v) { return LeBytes(v, 4); }
inline void PutLe(std::string* out, std::uint64_t v, int bytes) { *out += LeBytes(v, bytes); }

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_LE_BYTES_H_
