// What a terminal sends, decoded into the DOS key codes.
#include "os/keyboard.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(DecodeTerminalKey, TellsEscapeFromSequences) {
  struct Case {
    std::string bytes;
    bool more;
    size_t consumed;
    int code;
  } cases[] = {
      {"", true, 0, 0},
      {"a", true, 1, 'a'},
      {"\x1b", false, 1, kEscape},
      {"\x1b", true, 0, 0},
      {"\x1b[A", true, 3, 0},
      {"\x1b[15~x", true, 5, 0},
      {"\x1bOP", true, 3, 0},
      {"\x1b[1;5", true, 0, 0},
      {"\x1b[1;5", false, 5, 0},
      {"\x1bx", true, 1, kEscape},
      {"\x1b\x1b", true, 1, kEscape},
      {"\r", true, 1, '\r'},
  };
  for (const Case& c : cases) {
    DecodedKey key = DecodeTerminalKey(c.bytes, c.more);
    EXPECT_EQ(key.consumed, c.consumed) << testing::PrintToString(c.bytes);
    EXPECT_EQ(key.code, c.code) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace vz
