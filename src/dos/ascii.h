// DOS names compare without regard to case, but only for ASCII letters: bytes above 127 are
// code-page characters whose case the file system never knew, so they compare as they are.
#ifndef VZ_DOS_ASCII_H_
#define VZ_DOS_ASCII_H_

#include <string_view>

namespace vz {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool SameAsciiLetter(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

inline bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameAsciiLetter(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace vz

#endif  // VZ_DOS_ASCII_H_
