// The author's lines from FILE_ID.DIZ texts: each rule on a text that shows it, and the same
// text fed a byte at a time, since a read can end anywhere, even inside an escape sequence or
// a UTF-8 character.
#include "listing/diz.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using Lines = std::vector<std::string>;

// Feeds the text in pieces of `window` bytes and stops at the first false, as a real reader would.
// Finish is called even then, because it ends a last line that had no LF and drops empty lines at
// the end. `window` must not be 0, or the loop would never advance.
Lines Read(std::string_view text, double desc_lines, size_t window) {
  DizLines diz(desc_lines);
  for (size_t i = 0; i < text.size(); i += window) {
    if (!diz.Feed(text.substr(i, window))) break;
  }
  return diz.Finish();
}

TEST(DizLines, TextsAndTheLinesTheyGive) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "Line " + std::to_string(i) + "\r\n";
  Lines ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("Line " + std::to_string(i));
  std::string cafes, cafes_cp437;  // 40 characters: 48 bytes of UTF-8
  for (int i = 0; i < 8; ++i) {
    cafes += "Caf\xc3\xa9 ";
    cafes_cp437 += "Caf\x82 ";
  }
  const std::string digits60 = "012345678901234567890123456789012345678901234567890123456789";
  struct Case {
    std::string what, text;
    double desc_lines;
    Lines lines;
  } cases[] = {
      {"CR LF lines", "Star Map 2.1\r\nplots the sky\r\n", 5, {"Star Map 2.1", "plots the sky"}},
      {"LF alone, CR anywhere", "one\ntw\ro\n\r", 5, {"one", "two"}},
      {"ANSI colour codes", "\x1b[1;33mStar\x1b[0m \x1b[5;36;44mMap\x1b[m", 5, {"Star Map"}},
      {"escape with intermediates", "a\x1b[1 qb\x1b[?25lc", 5, {"abc"}},
      {"lone escapes go alone", "\x1b(B\x1b\x1b[0mx\x1b", 5, {"(Bx"}},
      {"an unfinished sequence shows", "\x1b[31\x80z\x1b[2;\nnext", 5, {"[31\x80z[2;", "next"}},
      {"control codes become spaces",
       "Tab\there\x7f\x01! in a text of forty bytes or so\r\n",
       5,
       {"Tab here  ! in a text of forty bytes or so"}},
      {"PC characters stay", "\xcd\xcd\xb3 Box \xb3\xcd\xcd", 5, {"\xcd\xcd\xb3 Box \xb3\xcd\xcd"}},
      {"UTF-8 columns count characters",
       "\xef\xbb\xbf" + cafes + "Caf\xc3\xa9s\r\n",
       5,
       {cafes_cp437 + "Caf\x82s"}},
      {"12 lines with DescLines 10", twelve, 10, ten},
      {"DescLines 2.5 keeps two", "a\r\nb\r\nc\r\n", 2.5, {"a", "b"}},
      {"50 characters with spaces",
       "Starmap plots the night sky for any date, time and",
       5,
       {"Starmap plots the night sky for any date,", "time and"}},
      {"60 characters without a space", digits60, 5, {digits60.substr(0, 45), digits60.substr(45)}},
      {"a long indented word is cut at 45",
       std::string(10, ' ') + std::string(50, 'x'),
       5,
       {std::string(10, ' ') + std::string(35, 'x'), std::string(15, 'x')}},
      {"the rest loses its leading spaces",
       std::string(44, 'a') + "      b",
       5,
       {std::string(44, 'a'), "b"}},
      {"a rest of spaces gives no line",
       std::string(45, 'a') + "        ",
       5,
       {std::string(45, 'a')}},
      {"leading blank lines", "\r\n   \r\n\x1b[0m\r\nText\r\n", 5, {"Text"}},
      {"trailing spaces go, leading stay", "  Indented   \r\nx \r\n", 5, {"  Indented", "x"}},
      {"empty lines between stay, at the end go", "A\r\n\r\nB\r\n\r\n\r\n", 5, {"A", "", "B"}},
      {"kept lines end with text", "A\r\n\r\n\r\nB", 2, {"A"}},
      {"a Ctrl-Z ends the text", "Text\x1a more\r\nlines", 5, {"Text"}},
      {"a Ctrl-Z inside a sequence",
       "x\x1b[3\x1a"
       "1m",
       5,
       {"x[3"}},
      {"nothing visible", "  \r\n\x1b[0m\t\r\n", 5, {}},
      // No author file: a byte 0, or more than one control code in twenty bytes, in the first
      // 4,096 bytes before a Ctrl-Z.
      {"a signature", "\x89\x01\x33\x04\x00\x01\x08\x00\x06\x05\x02\x5a\x7f\x1e", 5, {}},
      {"a byte 0", "Star Map" + std::string(1, '\0') + "\r\n", 5, {}},
      {"control codes, two in 39", std::string(37, 'a') + "\x01\x02", 5, {}},
      {"control codes, two in 40", std::string(38, 'a') + "\x01\x02", 5, {std::string(38, 'a')}},
      {"colours, tabs and form feeds are text",
       "\x1b[1m\x1b[0m\t\f\x1b[1m\x1b[0m\t\fStar\x1b[1m\x1b[0m\t\f",
       5,
       {"    Star"}},
      {"a SAUCE record after the Ctrl-Z",
       "Star Map\r\n\x1aSAUCE00" + std::string(20, '\0'),
       5,
       {"Star Map"}},
      {"a byte 0 past 4,096",
       std::string(4096, 'a') + std::string(1, '\0'),
       1,
       {std::string(45, 'a')}},
      {"code page 866",
       "\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0 \xa4\xab\xef BBS",
       5,
       {"Programma dlya BBS"}},
      {"empty", "", 5, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text, c.desc_lines, c.text.size() + 1), c.lines) << c.what;
    EXPECT_EQ(Read(c.text, c.desc_lines, 1), c.lines) << c.what << ", a byte at a time";
  }
}

// Reading stops once every line that can be kept is kept and the text is judged, at a
// Ctrl-Z, and after kDizReadBytes: what lies beyond is never a line.
TEST(DizLines, WantsNoMoreOnceTheLinesAreKept) {
  DizLines full(2);
  EXPECT_TRUE(full.Feed("a\nb\nc"));  // still to be judged
  EXPECT_FALSE(full.Feed(std::string(kDizJudgedBytes - 5, 'x')));
  EXPECT_EQ(full.Finish(), (Lines{"a", "b"}));
  DizLines ended(5);
  EXPECT_FALSE(ended.Feed("a\x1a"));
  EXPECT_FALSE(ended.Feed("b"));
  EXPECT_EQ(ended.Finish(), Lines{"a"});
  DizLines bounded(5);
  EXPECT_TRUE(bounded.Feed("a\n" + std::string(kDizReadBytes - 3, ' ')));
  EXPECT_FALSE(bounded.Feed(" \nbeyond the bound\n"));
  EXPECT_EQ(bounded.Finish(), Lines{"a"});
}

}  // namespace
}  // namespace vz
