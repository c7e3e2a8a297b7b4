// The squashed method reads codes from its first byte on and has no run-length stage.
#include "decode/arc_squashed.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(ArcSquashedTest, CodesComeOutWithoutTheRunLengthStage) {
  // 9-bit codes 'a', 0x90, 3, lowest bit first.
  const std::string packed("\x61\x20\x0D\x00", 4);
  ByteInput in(packed);
  std::string out;
  EXPECT_EQ(DecodeArcSquashed(in, 3,
                              [&](std::string_view b) {
                                out.append(b);
                                return true;
                              }),
            DecodeStatus::kOk);
  EXPECT_EQ(out, std::string("a\x90\x03"));
}

}  // namespace
}  // namespace vz
