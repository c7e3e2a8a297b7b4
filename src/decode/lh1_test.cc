// The adaptive tree must follow the encoder's exactly, symbol after symbol: a real member is
// the proof; its truncations and corruptions must end within the member's size.
#include "decode/lh1.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode/decode_io.h"
#include "decode/fields.h"
#include "support/decoded.h"
#include "support/oracle.h"

namespace vz {
namespace {

using test::Decoded;

Decoded Decode(std::string_view packed, std::uint64_t size) {
  return test::DecodeWith(
      packed, [&](ByteInput& in, const ByteOutput& out) { return DecodeLh1(in, size, out); });
}

// The one member of a level-0 LZH archive in the corpus: packed bytes, size, CRC.
struct Member {
  std::string packed;
  std::uint64_t size = 0;
  std::uint16_t crc = 0;
};
Member FirstMember(const std::string& archive) {
  Member m;
  std::size_t header = static_cast<unsigned char>(archive[0]) + 2;
  std::size_t name = static_cast<unsigned char>(archive[21]);
  m.packed = archive.substr(header, LeField(archive, 7, 4));
  m.size = LeField(archive, 11, 4);
  m.crc = static_cast<std::uint16_t>(LeField(archive, 22 + name, 2));
  return m;
}

std::string CorpusLh1() {
  for (const std::string& path : test::CorpusArchives("lzh")) {
    if (path.find("lharc113_lh1") == std::string::npos) continue;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }
  return "";
}

TEST(Lh1, DecodesARealMemberAndEndsOnItsDamage) {
  std::string archive = CorpusLh1();
  if (archive.empty()) GTEST_SKIP() << "corpus missing";
  Member m = FirstMember(archive);
  Decoded whole = Decode(m.packed, m.size);
  EXPECT_EQ(whole.status, DecodeStatus::kOk);
  EXPECT_EQ(Crc16Arc(whole.bytes), m.crc);

  for (std::size_t n = 0; n < m.packed.size(); n += 97) {
    Decoded d = Decode(std::string_view(m.packed).substr(0, n), m.size);
    ASSERT_EQ(d.status, DecodeStatus::kDamaged) << n;
    ASSERT_LE(d.bytes.size(), m.size);
  }
  std::mt19937 rng(9);
  for (int i = 0; i < 200; ++i) {
    std::string bad = m.packed;
    bad[rng() % bad.size()] ^= static_cast<char>(1 + rng() % 255);
    Decoded d = Decode(bad, m.size);
    ASSERT_LE(d.bytes.size(), m.size);
    if (d.status == DecodeStatus::kOk) {
      ASSERT_EQ(d.bytes.size(), m.size);
    }
  }
}

TEST(Lh1, StartsFromSpacesAndStopsWhenRefused) {
  // All-zero input walks the first branch of the tree every time: some literal or copy, of
  // spaces before anything was written, until the input ends.
  Decoded d = Decode(std::string(64, '\0'), 1 << 20);
  EXPECT_EQ(d.status, DecodeStatus::kDamaged);
  EXPECT_LE(d.bytes.size(), 1u << 20);

  std::string noise(5000, '\0');
  std::mt19937 rng(2);
  for (char& c : noise) c = static_cast<char>(rng());
  ByteInput in(noise);
  ByteOutput refuse = [](std::string_view) { return false; };
  EXPECT_EQ(DecodeLh1(in, 1 << 20, refuse), DecodeStatus::kStopped);
}

}  // namespace
}  // namespace vz
