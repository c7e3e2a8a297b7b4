// Every decoder's test asks the same of it: how it ended and all it handed its output, so
// the tests of each method share one way of running a decoder over packed bytes, and one
// shape for a table of hand-made streams.
#ifndef VZ_TESTS_SUPPORT_DECODED_H_
#define VZ_TESTS_SUPPORT_DECODED_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decode/decode_io.h"

namespace vz::test {

struct Decoded {
  DecodeStatus status = DecodeStatus::kDamaged;
  std::string bytes;  // everything handed to the output
};

// `packed` through `decode(in, out)`, a call of one decoder with its other arguments bound.
template <typename Decode>
Decoded DecodeWith(std::string_view packed, const Decode& decode) {
  Decoded d;
  ByteInput in(packed);
  ByteOutput out = [&d](std::string_view b) {
    d.bytes.append(b);
    return true;
  };
  d.status = decode(in, out);
  return d;
}

// The shape most decoders have: the packed bytes, the member's original size, the output.
using Decoder = DecodeStatus (*)(ByteInput& in, std::uint64_t size, const ByteOutput& out);

// `packed` decoded by `decoder` for a member of `size` bytes.
inline Decoded Decode(Decoder decoder, std::string_view packed, std::uint64_t size) {
  return DecodeWith(packed,
                    [&](ByteInput& in, const ByteOutput& out) { return decoder(in, size, out); });
}

// A hand-made stream and what its decoder must make of it.
struct StreamCase {
  const char* what;
  std::string packed;
  std::uint64_t size;  // the member's original size
  DecodeStatus status;
  std::string out;
};

// Each case through `decode(packed, size)`, which returns a Decoded.
template <typename Decode>
void ExpectEachStream(std::span<const StreamCase> cases, const Decode& decode) {
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = decode(c.packed, c.size);
    EXPECT_EQ(d.status, c.status);
    EXPECT_TRUE(d.bytes == c.out) << "got " << d.bytes.size() << " bytes";
  }
}

// The same for a decoder of the common shape.
inline void ExpectEachStream(std::span<const StreamCase> cases, Decoder decoder) {
  ExpectEachStream(cases, [decoder](std::string_view packed, std::uint64_t size) {
    return Decode(decoder, packed, size);
  });
}

// A member's packed bytes, given as `size` bytes long, and how its decoder must end.
struct MemberCase {
  const char* what;
  std::string packed;
  std::uint64_t size;
  DecodeStatus status;
};

// Each case through `decoder`, for a member that unpacks to the first `size` bytes of
// `data`: the status, never more than `size` bytes out, and those bytes where it is whole.
inline void ExpectEachMember(std::span<const MemberCase> cases, Decoder decoder,
                             const std::string& data) {
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = Decode(decoder, c.packed, c.size);
    EXPECT_EQ(d.status, c.status);
    EXPECT_LE(d.bytes.size(), c.size);
    if (d.status == DecodeStatus::kOk) {
      EXPECT_TRUE(d.bytes == data.substr(0, c.size)) << "got " << d.bytes.size() << " bytes";
    }
  }
}

// A decoder whose output refuses the second piece stops there, kStopped.
inline void ExpectStopsWhenTheOutputRefuses(Decoder decoder, std::string_view packed,
                                            std::uint64_t size) {
  ByteInput in(packed);
  int calls = 0;
  EXPECT_EQ(decoder(in, size, [&](std::string_view) { return ++calls < 2; }),
            DecodeStatus::kStopped);
  EXPECT_EQ(calls, 2);
}

}  // namespace vz::test

#endif  // VZ_TESTS_SUPPORT_DECODED_H_
