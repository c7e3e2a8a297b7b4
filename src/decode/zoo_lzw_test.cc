// ZOO's LZW on streams from the test encoder (the width steps, the table filling and being
// cleared, a code used in the step that makes it) and on broken streams.
#include "decode/zoo_lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/decoded.h"
#include "support/zoo_lzw_encoder.h"

namespace vz {
namespace {

using test::Decoded;

Decoded Decode(std::string_view packed, std::uint64_t size) {
  return test::DecodeWith(
      packed, [&](ByteInput& in, const ByteOutput& out) { return DecodeZooLzw(in, size, out); });
}

std::string Noise(std::size_t n, unsigned seed, int alphabet) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>('a' + random() % alphabet);
  return s;
}

// A code of `width` bits at a time, lowest first, for streams the encoder would never write.
std::string Codes(std::initializer_list<std::uint32_t> codes, int width = 9) {
  std::string out;
  std::uint64_t bits = 0;
  int count = 0;
  for (std::uint32_t c : codes) {
    bits |= static_cast<std::uint64_t>(c) << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) out += static_cast<char>(bits);
  }
  if (count > 0) out += static_cast<char>(bits);
  return out;
}

TEST(ZooLzw, DecodesWhatTheEncoderWrote) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the text\r\n";
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"one byte", "x"},
      {"a run: each code used as it is made", std::string(5000, 'a')},
      {"text past every width step", text},
      {"noise that fills the table many times", Noise(300000, 1, 256)},
      {"few symbols", Noise(100000, 2, 3)},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(test::EncodeZooLzw(c.data), c.data.size());
    EXPECT_EQ(d.status, DecodeStatus::kOk) << c.what;
    EXPECT_TRUE(d.bytes == c.data) << c.what;
  }
}

TEST(ZooLzw, BrokenStreamsAreDamagedAndNeverLong) {
  struct Case {
    const char* what;
    std::string packed;
    std::uint64_t size;
  } cases[] = {
      {"nothing at all", "", 1},
      {"the end code before the last byte", Codes({256, 'a', 257}), 2},
      {"a code past the next free one", Codes({256, 'a', 259}), 3},
      {"a table code right after the clear code", Codes({256, 300}), 2},
      {"a table code as the very first", Codes({258}), 2},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(c.packed, c.size);
    EXPECT_EQ(d.status, DecodeStatus::kDamaged) << c.what;
    EXPECT_LT(d.bytes.size(), c.size) << c.what;
  }
}

TEST(ZooLzw, StopsAtTheSizeWhateverFollows) {
  std::string data = Noise(20000, 3, 16);
  std::string packed = test::EncodeZooLzw(data);
  Decoded shorter = Decode(packed, 1234);
  EXPECT_EQ(shorter.status, DecodeStatus::kOk);
  EXPECT_EQ(shorter.bytes, data.substr(0, 1234));
  // Bytes after the end code are not read as more data.
  Decoded longer = Decode(packed + test::EncodeZooLzw("more"), data.size() + 4);
  EXPECT_EQ(longer.status, DecodeStatus::kDamaged);
  EXPECT_EQ(longer.bytes, data);
}

TEST(ZooLzw, EveryTruncationEndsShortAndDamaged) {
  std::string data = Noise(3000, 4, 40);
  std::string packed = test::EncodeZooLzw(data);
  for (std::size_t keep = 0; keep < packed.size(); ++keep) {
    Decoded d = Decode(std::string_view(packed).substr(0, keep), data.size());
    // Only the end code may go missing from a whole member.
    bool whole = d.status == DecodeStatus::kOk && d.bytes == data && keep + 3 >= packed.size();
    bool short_and_damaged = d.status == DecodeStatus::kDamaged && d.bytes.size() < data.size() &&
                             data.starts_with(d.bytes);
    ASSERT_TRUE(whole || short_and_damaged) << keep;
  }
}

TEST(ZooLzw, RefusedOutputStops) {
  std::string data = Noise(200000, 5, 256);
  std::string packed = test::EncodeZooLzw(data);
  ByteInput in(packed);
  std::size_t given = 0;
  DecodeStatus s = DecodeZooLzw(in, data.size(), [&](std::string_view b) {
    given += b.size();
    return given < 70000;
  });
  EXPECT_EQ(s, DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
