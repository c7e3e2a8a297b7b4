// The first comment of each language, its marks and drawn rules dropped, and the marks that
// are no comment (a string, a compiler directive) passed over.
#include "listing/source_comment.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(SourceComment, TheFirstCommentOfEachLanguage) {
  using M = CommentMarks;
  struct Case {
    const char* what;
    M marks;
    std::string source, comment;
  } cases[] = {
      {"a C block in a box", M::kC,
       "/*****************\r\n * Zilog 8530 driver *\r\n *****************/\r\nint x; /* later */",
       "Zilog 8530 driver\r\n"},
      {"C line comments, the first run only", M::kC,
       "#include <dos.h>\r\n// Keys the getkey routine returns\r\n//   and their codes\r\nint "
       "k;\r\n// no\r\n",
       "Keys the getkey routine returns\r\nand their codes\r\n"},
      {"a mark inside a C string", M::kC, "char *s = \"/* not */\";\r\n/* real */", "real\r\n"},
      {"Pascal braces after a directive", M::kPascal, "{$R-}\r\n{ Window unit }\r\nunit W;",
       "Window unit\r\n"},
      {"Pascal (* *)", M::kPascal, "program P; (* Prints a calendar *)", "Prints a calendar\r\n"},
      {"assembler ; lines", M::kAssembler,
       "\r\n;;;;;;;;\r\n; LIFE on the screen\r\n;\r\nmov ax,1\r\n", "LIFE on the screen\r\n"},
      {"BASIC REM and ' after line numbers", M::kBasic,
       "10 REM Guess the number\r\n20 ' two players\r\n30 PRINT\r\n40 REM later\r\n",
       "Guess the number\r\ntwo players\r\n"},
      {"REMARK is no REM", M::kBasic, "REMARK = 1\r\nREM real\r\n", "real\r\n"},
      {"dBase * and && lines", M::kDbase, "* Mailing list\r\n&& for the club\r\nUSE M\r\n",
       "Mailing list\r\nfor the club\r\n"},
      {"no comment at all", M::kC, "int main() { return 0; }", ""},
      {"a comment never closed ends with what was read", M::kC, "/* open", "open\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpeningComment(c.source, c.marks), c.comment) << c.what;
}

TEST(SourceComment, MarksByExtensionAndLetters) {
  EXPECT_EQ(SourceMarks("DHELP.C"), CommentMarks::kC);
  EXPECT_EQ(SourceMarks("dhelp.cpp"), CommentMarks::kC);
  EXPECT_EQ(SourceMarks("W.Pas"), CommentMarks::kPascal);
  EXPECT_EQ(SourceMarks("M.PRG"), CommentMarks::kDbase);
  EXPECT_EQ(SourceMarks("C"), std::nullopt);
  EXPECT_EQ(SourceMarks("A.COM"), std::nullopt);
  EXPECT_EQ(CountLetters("Ab 1-2 c\x84"), 3u);
}

}  // namespace
}  // namespace vz
