// The tidy rules on texts that show them, each rule and the edges that decide a line: the
// same text whole, a byte at a time and in odd windows, since a read can end anywhere.
#include "listing/tidy.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace vz {
namespace {

using Lines = std::vector<std::string>;

Lines Tidy(std::string_view text, double desc_lines, size_t window) {
  TidyLines tidy(desc_lines);
  for (size_t i = 0; i < text.size(); i += window) {
    if (!tidy.Feed(text.substr(i, window))) break;
  }
  return tidy.Finish();
}

std::string Word(size_t length) {
  std::string word;
  for (size_t i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + i % 26));
  return word;
}

TEST(TidyLines, TextsAndTheLinesTheyGive) {
  const std::string w40 = Word(40), w45 = Word(45), w60 = Word(60);
  const std::string nul(1, '\0');
  struct Case {
    std::string what, text;
    Lines lines;
    double desc_lines = 5;
  } cases[] = {
      {"a README flowed",
       "\xc9\xcd\xcd\xcd\xcd\xbb\r\n\xba WordPro 3.0 \xba\r\n\xc8\xcd\xcd\xcd\xcd\xbc\r\n"
       "  A word processor for  \r\n  DOS.\r\n\r\n==========\r\n",
       {"WordPro 3.0 A word processor for DOS."}},
      // 1: the first 65,536 bytes; a Ctrl-Z ends the text.
      {"a Ctrl-Z ends the text", "Text\x1a more", {"Text"}},
      {"read up to byte 65,536", std::string(65530, '-') + " Hello world", {"Hello"}},
      // 2: a byte-order mark goes; UTF-8 becomes CP437.
      {"a byte-order mark", "\xef\xbb\xbfHello", {"Hello"}},
      {"UTF-8 letters", "Caf\xc3\xa9 cr\xc3\xa8me \xc3\x9f", {"Caf\x82 cr\x8ame \xe1"}},
      {"a character CP437 lacks", "\xe2\x82\xac 5, \xe4\xb8\xad", {"? 5, ?"}},
      {"UTF-8 box drawing", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Box", {"Box"}},
      {"CP437 text stays",
       "\xef\xbb\xbf"
       "Caf\x82 \x80",
       {"Caf\x82 \x80"}},
      {"Latin-1 is no UTF-8", "Caf\xe9", {"Caf"}},
      {"a character cut at byte 65,536",
       std::string(65530, ' ') + "Caf\xc3\xa9\xc3\xa9",
       {"Caf\x82?"}},
      // 3: a byte 0 in the first 4,096 bytes.
      {"a byte 0 at 4,095", "Hello" + std::string(4090, ' ') + nul + "world", {}},
      {"a byte 0 at 4,096", "Hello" + std::string(4091, ' ') + nul + "world", {"Hello world"}},
      // 4: escape sequences.
      {"colour codes", "\x1b[1;33mStar\x1b[0m \x1b[5;36;44mMap\x1b[m", {"Star Map"}},
      {"intermediates", "a\x1b[1 qb\x1b[?25lc", {"abc"}},
      {"lone escapes", "\x1b(B\x1b\x1b[0mx\x1b", {"(Bx"}},
      {"an unfinished sequence shows", "x\x1b[31;", {"x[31;"}},
      // 5: control codes and the codes above 127 that are no letter.
      {"control codes", "Tab\there\x7f\x01!\r\nnext", {"Tab here ! next"}},
      {"CP437 letters stay", "\x80\x9a\xa4\xa5\xa7\xe1", {"\x80\x9a\xa4\xa5\xa7\xe1"}},
      {"other codes above 127",
       "a\xa8"
       "b\xb0"
       "c\xe0"
       "d\xff",
       {"a b c d"}},
      // 6: runs of four or more equal characters that are no letter or digit.
      {"rules", "a----b=====c****d....e", {"a b c d e"}},
      {"three stay", "Wait... --- ***", {"Wait... --- ***"}},
      {"letters and digits stay", "aaaa 1111 \x82\x82\x82\x82", {"aaaa 1111 \x82\x82\x82\x82"}},
      {"a rule broken by a colour code", "x--\x1b[1m--y", {"x y"}},
      // 7: spaces.
      {"runs of spaces", "   lots   of \r\n\r\n  space   ", {"lots of space"}},
      // 8: lines of at most 45 characters.
      {"45 characters", w40 + " abcd", {w40 + " abcd"}},
      {"46 characters", w40 + " abcde", {w40, "abcde"}},
      {"46 characters, no space", w45 + "z", {w45, "z"}},
      {"a space at 45", w45 + " next", {w45, "next"}},
      {"a 60-character word",
       "Hello " + w60 + " end",
       {"Hello", w60.substr(0, 45), w60.substr(45) + " end"}},
      // 9: at most the whole part of DescLines.
      {"DescLines 2.5",
       Word(20) + " " + Word(30) + " " + Word(30) + " x",
       {Word(20), Word(30)},
       2.5},
      {"one line", w45 + " more", {w45}, 1},
      // 10: nothing left.
      {"empty", "", {}},
      {"only rules and codes", "  \r\n\x1b[0m\t====\r\n\xcd\xcd", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tidy(c.text, c.desc_lines, c.text.size() + 1), c.lines) << c.what;
    EXPECT_EQ(Tidy(c.text, c.desc_lines, 1), c.lines) << c.what << ", a byte at a time";
    EXPECT_EQ(Tidy(c.text, c.desc_lines, 4093), c.lines) << c.what << ", in windows";
  }
}

// `utf8` in code page 866, as a Russian DOS editor saved it.
std::string Cp866(std::string_view utf8) {
  iconv_t to = iconv_open("CP866", "UTF-8");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size(), out_left = out.size();
  char* at = out.data();
  EXPECT_NE(iconv(to, &in, &in_left, &at, &out_left), static_cast<size_t>(-1)) << utf8;
  iconv_close(to);
  out.resize(out.size() - out_left);
  return out;
}

// `text` as WordStar saves it: the last letter of each word with bit 7 set.
std::string WordStar(std::string_view text) {
  std::string out(text);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 0; i < out.size(); ++i) {
    if (letter(out[i]) && (i + 1 == out.size() || !letter(out[i + 1]))) out[i] |= '\x80';
  }
  return out;
}

// Texts of the DOS years that are no plain CP437: padded with byte 0, WordStar's marked word
// ends, Russian in code page 866 or UTF-8, and the CP437 texts that must not be taken for
// them.
TEST(TidyLines, OldTextsAndTheLinesTheyGive) {
  const std::string nul(1, '\0');
  const std::string star = "This document was written with WordStar, and it says so in ten words.";
  struct Case {
    std::string what, text;
    Lines lines;
  } cases[] = {
      {"padded with byte 0",
       "REBEEP beeps again.\r\n" + std::string(5000, '\0'),
       {"REBEEP beeps again."}},
      {"padded, then a Ctrl-Z", "DAYNBR" + std::string(100, '\0') + "\x1a", {"DAYNBR"}},
      {"a byte 0 inside is no text", "DAY" + nul + "NBR" + std::string(100, '\0'), {}},
      {"WordStar",
       WordStar(star),
       {"This document was written with WordStar, and", "it says so in ten words."}},
      {"WordStar soft returns",
       WordStar("one two three four five six seven eight nine ten eleven twelve") + "\x8d\n" +
           WordStar("end."),
       {"one two three four five six seven eight nine", "ten eleven twelve end."}},
      {"nine marked word ends are too few",
       WordStar("one two three four five six seven eight nine"),
       {"on tw thre fou fiv si seve eigh nin"}},
      {"code page 866",
       Cp866("Программа для BBS: всё о файлах, щит и цирк."),
       {"Programma dlya BBS: vsyo o fajlax, shhit i", "cirk."}},
      {"code page 866 capitals",
       Cp866("ЦЕНТР Цех Царь ЁЛКА Ёлка съезд ЭТО ВЫ"),
       {"CENTR Cex Czar` YOLKA Yolka s``ezd E`TO VY`"}},
      {"code page 866 box drawing stays out",
       Cp866("══ Программа для файлов ══"),
       {"Programma dlya fajlov"}},
      {"too much box drawing for code page 866",
       Cp866("╔══╗ Программа ╚══╝"),
       {"\x8f \xa3 \xa0 \xa0"}},
      {"Russian in UTF-8", "Программа для BBS \xe2\x82\xac", {"Programma dlya BBS ?"}},
      {"German CP437 is no code page 866",
       "Gr\x81\xe1"
       "e, \x84rzte, \x94"
       "fen, \x81"
       "ber, M\x81ll, T\x81r, B\x84r, \x94l, M\x81he.",
       {"Gr\x81\xe1"
        "e, \x84rzte, \x94"
        "fen, \x81"
        "ber, M\x81ll, T\x81r, B\x84r, \x94l,",
        "M\x81he."}},
      {"CP437 box drawing is no WordStar",
       "\xc9\xcd\xcd\xbb\xba Menu \xba\xc8\xcd\xcd\xbc\xc9\xcd\xcd\xbb\xc8\xcd\xcd\xbc",
       {"Menu"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tidy(c.text, 5, c.text.size() + 1), c.lines) << c.what;
    EXPECT_EQ(Tidy(c.text, 5, 1), c.lines) << c.what << ", a byte at a time";
  }
}

// Reading stops at the bound and at a Ctrl-Z, so a huge text costs no more.
// The rule by which --deep takes a text by another name: the no-text rule of --tidy and at
// most one control code in twenty, the text controls aside.
TEST(IsText, ByteZeroAndControlCodes) {
  std::string twenty(19, 'a');
  struct Case {
    std::string bytes;
    bool text;
  } cases[] = {
      {"Plain text\r\n\t\f\x1b[0m\x1a", true},
      {"", false},
      {std::string("padded\0\0\0", 9), true},
      {std::string("bin\0ary", 7), false},
      {std::string(5000, 'a') + std::string("\0x", 2), true},  // a byte 0 past the first 4096
      {twenty + "\x01", true},
      {twenty.substr(1) + "\x01", false},
      {std::string("MZ\x90\0\3\0\0\0", 8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsText(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(TidyLines, WantsNoMorePastTheBoundOrACtrlZ) {
  TidyLines bounded(5);
  EXPECT_TRUE(bounded.Feed(std::string(kTidyReadBytes - 1, 'a')));
  EXPECT_FALSE(bounded.Feed("bcd"));
  EXPECT_FALSE(bounded.Feed("e"));
  EXPECT_EQ(bounded.Finish()[0], std::string(45, 'a'));
  TidyLines ended(5);
  EXPECT_FALSE(ended.Feed("a\x1a"));
  EXPECT_FALSE(ended.Feed("b"));
  EXPECT_EQ(ended.Finish(), Lines{"a"});
}

}  // namespace
}  // namespace vz
