// The -lh2- decoder on streams the Java LHA library packs (the one Debian tool that writes
// them): both adaptive trees, the position tree's growth and both rebuilds, and damage.
#include "decode/lh2.h"

#include <gtest/gtest.h>

#include "support/jlha.h"
#include "support/lzh_methods.h"

namespace vz {
namespace {

TEST(Lh2, DecodesWhatTheLibraryPacksAndEndsOnDamage) {
  if (std::string why = test::WhyNoJlha(); !why.empty()) GTEST_SKIP() << why;
  test::CheckOnJlhaStreams("-lh2-", DecodeLh2);
}

TEST(Lh2, NothingIsDamagedAndAnEmptyMemberNeedsNoBits) {
  for (std::uint64_t size : {0, 1, 100}) {
    ByteInput in("");
    std::uint64_t out = 0;
    EXPECT_EQ(DecodeLh2(in, size,
                        [&](std::string_view b) {
                          out += b.size();
                          return true;
                        }),
              size == 0 ? DecodeStatus::kOk : DecodeStatus::kDamaged);
    EXPECT_EQ(out, 0u);
  }
}

}  // namespace
}  // namespace vz
