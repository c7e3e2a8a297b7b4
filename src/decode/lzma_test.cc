// ZIP's LZMA members: the member's own header read and checked, streams with and without the
// end marker whole only at exactly their size, and a declared dictionary never taken whole.
#include "decode/lzma.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>

#include "support/decoded.h"

namespace vz {
namespace {

// A member's data as a ZIP writer stores it: version 9.20, the properties' length, the
// properties, the raw stream (with the end marker when `marker`).
std::string ZipLzma(const std::string& data, bool marker) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.ext_flags = marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[2] = {{marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  std::string packed(data.size() + data.size() / 2 + 1024, '\0');
  std::size_t at = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(
                filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                reinterpret_cast<std::uint8_t*>(packed.data()), &at, packed.size()),
            LZMA_OK);
  packed.resize(at);
  std::uint8_t props[5];
  filters[0].id = LZMA_FILTER_LZMA1;
  EXPECT_EQ(lzma_properties_encode(&filters[0], props), LZMA_OK);
  return std::string("\x09\x14\x05\x00", 4) + std::string(reinterpret_cast<char*>(props), 5) +
         packed;
}

TEST(ZipLzma, WholeOnlyAtExactlyItsSize) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += std::to_string(i % 977) + ",";
  std::string marked = ZipLzma(data, true);
  std::string unmarked = ZipLzma(data, false);
  std::string huge_dictionary = unmarked;
  huge_dictionary.replace(5, 4, "\xFF\xFF\xFF\xFF");
  const test::MemberCase cases[] = {
      {"with the end marker", marked, data.size(), DecodeStatus::kOk},
      {"without it", unmarked, data.size(), DecodeStatus::kOk},
      {"a dictionary of 4 GB", huge_dictionary, data.size(), DecodeStatus::kOk},
      {"empty member", ZipLzma("", true), 0, DecodeStatus::kOk},
      {"cut short", unmarked.substr(0, unmarked.size() / 2), data.size(), DecodeStatus::kDamaged},
      {"marker cut off", marked.substr(0, marked.size() - 3), data.size(), DecodeStatus::kDamaged},
      {"less than its size", unmarked, data.size() + 1, DecodeStatus::kDamaged},
      {"more than its size, marked", marked, data.size() - 1, DecodeStatus::kDamaged},
      {"properties of 4 bytes", std::string(marked).replace(2, 1, "\x04"), data.size(),
       DecodeStatus::kDamaged},
      {"properties out of range", std::string(marked).replace(4, 1, "\xE1"), data.size(),
       DecodeStatus::kDamaged},
      {"header only", marked.substr(0, 9), data.size(), DecodeStatus::kDamaged},
      {"nothing", "", 10, DecodeStatus::kDamaged},
  };
  test::ExpectEachMember(cases, DecodeZipLzma, data);
}

TEST(ZipLzma, StopsWhenTheOutputRefuses) {
  std::string packed = ZipLzma(std::string(1 << 20, 'z'), false);
  test::ExpectStopsWhenTheOutputRefuses(DecodeZipLzma, packed, 1 << 20);
}

}  // namespace
}  // namespace vz
