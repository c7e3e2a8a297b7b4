// The two LZSS methods on streams worked out by hand (every part of each ring's first
// content, copies that run into what they write) and on longer encoded texts cut and
// damaged; lzh_test.cc holds them against the tools that read them.
#include "decode/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/decoded.h"
#include "support/lzss_encoder.h"

namespace vz {
namespace {

using test::LzssMethod;

using test::Decoded;

Decoded Decode(LzssMethod method, std::string_view packed, std::uint64_t size) {
  return test::DecodeWith(packed, [&](ByteInput& in, const ByteOutput& out) {
    return method == LzssMethod::kLzs ? DecodeLzs(in, size, out) : DecodeLz5(in, size, out);
  });
}

// "1 0110..." packed highest bit first, spaces ignored, the last byte padded with 0 bits.
std::string Bits(std::string_view text) {
  std::string out;
  int used = 8;
  for (char c : text) {
    if (c == ' ') continue;
    if (used == 8) {
      out.push_back('\0');
      used = 0;
    }
    if (c == '1') out.back() = static_cast<char>(out.back() | 0x80 >> used);
    ++used;
  }
  return out;
}

TEST(Lzss, HandMadeStreams) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    LzssMethod method;
    std::string packed;
    std::string text;
  } cases[] = {
      {"-lzs-: a literal, a copy of it from place 2031 running into itself, the spaces at 0",
       LzssMethod::kLzs, Bits("1 01100001  0 11111101111 0011  0 00000000000 0000"), "aaaaaa  "},
      {"-lzs-: the longest copy, 17", LzssMethod::kLzs, Bits("1 01111010  0 11111101111 1111"),
       std::string(18, 'z')},
      // A literal, then copies from the rising values, a run of 13 'A's, the place of the
      // first byte written, the spaces and the falling values.
      {"-lz5-: every part of the first ring", LzssMethod::kLz5,
       "\x01x"
       "\x00\xD2"
       "\x4D\x31"
       "\xEE\xF0"
       "\x80\xF0"
       "\x00\xE0"s,
       "x\0\1\2\3\4AAAAx\0\1   \xFF\xFE\xFD"s},
      {"-lz5-: the longest copy, 18, and a second flag byte", LzssMethod::kLz5,
       "\xFF"
       "abcdefgh"
       "\x00"
       "\xEE\xFF"s,
       "abcdefgh"
       "abcdefghabcdefghab"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = Decode(c.method, c.packed, c.text.size());
    EXPECT_EQ(d.status, DecodeStatus::kOk);
    EXPECT_EQ(d.bytes, c.text);
  }
}

// Texts longer than either ring, so copies reach across its wrap.
std::string Text(std::uint32_t seed) {
  const char* words[] = {"the ", "disk ", "utility ", "FILE_ID.DIZ ", "\r\n", "version ", "2.01 "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < 9000) text += words[rng() % 7];
  return text;
}

TEST(Lzss, CutAndDamagedStreamsEndWithinTheSize) {
  for (LzssMethod method : {LzssMethod::kLzs, LzssMethod::kLz5}) {
    SCOPED_TRACE(method == LzssMethod::kLzs ? "-lzs-" : "-lz5-");
    const std::string text = Text(3);
    const std::string packed = test::EncodeLzss(method, text);
    Decoded whole = Decode(method, packed, text.size());
    ASSERT_EQ(whole.status, DecodeStatus::kOk);
    ASSERT_EQ(whole.bytes, text);
    for (std::size_t n = 0; n < packed.size(); n += 37) {
      Decoded cut = Decode(method, std::string_view(packed).substr(0, n), text.size());
      ASSERT_EQ(cut.status, DecodeStatus::kDamaged) << "cut at " << n;
      ASSERT_LE(cut.bytes.size(), text.size());
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
      std::string bad = packed;
      bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
      Decoded d = Decode(method, bad, text.size());
      ASSERT_LE(d.bytes.size(), text.size());
      if (d.status == DecodeStatus::kOk) {
        ASSERT_EQ(d.bytes.size(), text.size());
      }
    }
    ByteInput in(packed);
    ByteOutput refuse = [](std::string_view) { return false; };
    EXPECT_EQ(method == LzssMethod::kLzs ? DecodeLzs(in, text.size(), refuse)
                                         : DecodeLz5(in, text.size(), refuse),
              DecodeStatus::kStopped);
  }
}

}  // namespace
}  // namespace vz
