// The bounds around libbz2: a member is whole only when its stream ends at exactly its size,
// and nothing past the size ever reaches the output.
#include "decode/bzip2.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <string>

namespace vz {
namespace {

std::string Bzip2(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  unsigned length = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(length);
  return out;
}

TEST(Bzip2, WholeOnlyAtExactlyItsSize) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data += std::to_string(i % 977) + ",";
  std::string packed = Bzip2(data);
  std::string damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::string input;
    std::uint64_t size;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"whole, several blocks", packed, data.size(), DecodeStatus::kOk},
      {"empty member", Bzip2(""), 0, DecodeStatus::kOk},
      {"cut short", packed.substr(0, packed.size() / 2), data.size(), DecodeStatus::kDamaged},
      {"a flipped byte", damaged, data.size(), DecodeStatus::kDamaged},
      {"more than its size", packed, data.size() - 1, DecodeStatus::kDamaged},
      {"less than its size", packed, data.size() + 1, DecodeStatus::kDamaged},
      {"not bzip2", std::string(100, 'B'), 100, DecodeStatus::kDamaged},
      {"nothing", "", 10, DecodeStatus::kDamaged},
  };
  for (const Case& c : cases) {
    ByteInput in(c.input);
    std::string out;
    DecodeStatus s = DecodeBzip2(in, c.size, [&](std::string_view b) {
      out.append(b);
      return true;
    });
    EXPECT_EQ(s, c.status) << c.what;
    EXPECT_LE(out.size(), c.size) << c.what;
    if (s == DecodeStatus::kOk) {
      EXPECT_EQ(out, data.substr(0, c.size)) << c.what;
    }
  }
}

TEST(Bzip2, StopsWhenTheOutputRefuses) {
  std::string packed = Bzip2(std::string(1 << 20, 'z'));
  ByteInput in(packed);
  int calls = 0;
  EXPECT_EQ(DecodeBzip2(in, 1 << 20, [&](std::string_view) { return ++calls < 2; }),
            DecodeStatus::kStopped);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace vz
