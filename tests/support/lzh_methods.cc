// Test support: the shared checks of the -lh2- and -lh3- decoders.
#include "support/lzh_methods.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/jlha.h"

namespace vz::test {

bool CheckOnJlhaStreams(std::string_view method, LzhDecoder decode) {
  std::mt19937 rng(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"spaces", std::string(9000, ' ') + "x"},
      {"a long run", std::string(40000, 'a')},
      {"noise and text", noise + text},
      {"text", text},
  };
  for (const auto& [what, data] : inputs) {
    SCOPED_TRACE(what);
    std::optional<std::string> packed = JlhaPacked(method, data);
    if (!packed) {
      ADD_FAILURE() << "the library did not pack it";
      return false;
    }
    auto run = [&](std::string_view input, std::uint64_t size, std::string* out) {
      ByteInput in(input);
      return decode(in, size, [&](std::string_view b) {
        out->append(b);
        return true;
      });
    };
    std::string out;
    EXPECT_EQ(run(*packed, data.size(), &out), DecodeStatus::kOk);
    EXPECT_TRUE(out == data);
    // Damaged: cut at a few lengths, a byte flipped at a few places.
    for (std::size_t k = 1; k <= 8; ++k) {
      std::string cut = packed->substr(0, packed->size() * k / 9);
      std::string flipped = *packed;
      if (!flipped.empty()) flipped[flipped.size() * k / 9] ^= 0x5A;
      for (const std::string& damaged : {cut, flipped}) {
        std::string got;
        DecodeStatus s = run(damaged, data.size(), &got);
        EXPECT_LE(got.size(), data.size());
        if (s == DecodeStatus::kOk) {
          EXPECT_EQ(got.size(), data.size());
        }
      }
    }
    std::string cut_out;
    if (!data.empty() && packed->size() > 2) {
      EXPECT_EQ(run(packed->substr(0, 1), data.size(), &cut_out), DecodeStatus::kDamaged);
    }
    if (data.size() > 1 << 16) {
      int calls = 0;
      ByteInput in(*packed);
      EXPECT_EQ(decode(in, data.size(), [&](std::string_view) { return ++calls < 2; }),
                DecodeStatus::kStopped);
    }
  }
  return true;
}

}  // namespace vz::test
