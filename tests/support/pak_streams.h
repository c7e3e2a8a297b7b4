// Test support for the decoders of PAK's own methods: the members of real PAK files found by
// the plainest walk of their headers (so a decoder's test needs no archive reader), what unar
// placed for each, and a writer of bit streams for hand-made members.
#ifndef VZ_TESTS_SUPPORT_PAK_STREAMS_H_
#define VZ_TESTS_SUPPORT_PAK_STREAMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decode_io.h"
#include "support/decoded.h"

namespace vz::test {

struct PakMember {
  int method = 0;
  std::string name;
  std::string packed;      // the member's data as stored
  std::uint32_t size = 0;  // original size
  std::uint16_t crc = 0;   // CRC-16 of the original
};

// The members of `archive` in order, up to the end marker or the first header that does not
// fit in the file (0x1A, method, 13-byte name, u32 packed size, u16 date, u16 time, u16 CRC,
// u32 original size, then the data).
std::vector<PakMember> PakMembers(std::string_view archive);

struct CorpusMember {
  std::string archive;  // the corpus file's name
  PakMember member;
  std::optional<std::string> unar;  // the file unar placed for the member's name, if any
};

// Every member stored with `method` in the corpus's PAK files; empty without the corpus.
std::vector<CorpusMember> CorpusPakMembers(int method);

// Each of those members decoded whole by `decoder` to its size and CRC, and to the bytes unar
// placed where unar's bytes have that CRC; false without the corpus.
bool ExpectCorpusMembersDecoded(int method, Decoder decoder);

// Bits written lowest first into each byte, as the decoders read them.
class LsbWriter {
 public:
  LsbWriter& Put(std::uint32_t value, int n);
  // The bytes so far, the last one padded with 0 bits.
  std::string Bytes() const;

 private:
  std::string bytes_;
  int used_ = 8;  // bits of the last byte in use
};

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_PAK_STREAMS_H_
