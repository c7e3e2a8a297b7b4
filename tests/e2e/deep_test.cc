// --deep end to end: where the patterns find nothing, a text by another name, an archive
// inside the archive (any kind, any name, a CP/M library too) and a source file's opening
// comment describe the entry, in that order, and -v says where from; the bounds hold for
// archives nested past any depth or fanning out to thousands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/library.h"
#include "support/listing.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

using fixtures::Format;
using fixtures::Member;
using test::EntryHead;
using test::EntryLine;
using test::kSqueezedAba;
using test::Library;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

std::string Zip(const std::vector<Member>& members) {
  return fixtures::Build(Format::kZip, members);
}

struct Case {
  const char* what;
  std::vector<Member> members;
  std::string notice;  // after "A.ZIP: "
  std::string line;    // the description's first line
};

// Each case by our reader and, where unzip is there, with --tools: the listed archive goes to
// the tool, the archives inside it to our readers, in the archive's order either way.
void RunCases(const std::vector<Case>& cases) {
  std::vector<std::vector<std::string>> runs = {{}};
  if (test::HaveProgram("unzip")) runs.push_back({"--tools"});
  for (const std::vector<std::string>& options : runs) {
    for (const Case& c : cases) {
      ScratchDir dir;
      dir.MakeDir("DL");
      dir.Write("DL/A.ZIP", Zip(c.members));
      dir.Write("DIR20", EntryLine("A.ZIP") + "\r\n");
      std::vector<std::string> args = options;
      for (const char* word : {"--deep", "-v", "DIR20", "DL", "1"}) args.push_back(word);
      std::string what = c.what + testing::PrintToString(options);
      RunResult r = RunBinary(dir.path(), args);
      EXPECT_EQ(r.status, 0) << what << r.out << r.err;
      EXPECT_TRUE(r.err.starts_with("vuk-zeda: A.ZIP: " + c.notice + "\n")) << what << "\n"
                                                                            << r.err;
      std::string want = EntryHead("A.ZIP") + (c.line.empty() ? " " : c.line);
      EXPECT_EQ(dir.Read("DIR20"), want + "\r\n") << what;
    }
  }
}

const std::string kProgram("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16);
const std::string kLongComment =
    "/*\r\n * DHELP: a pop-up help screen\r\n * utility for the DOS prompt, in C\r\n "
    "*/\r\n#include <stdio.h>\r\n";

TEST(Deep, TextsByOtherNamesInTheirOrder) {
  RunCases({
      {"a text by another name",
       {{"PROG.EXE", kProgram}, {"1STREAD.ME", "Read me first"}},
       "described from 1STREAD.ME",
       "Read me first"},
      {"the table's order, not the archive's",
       {{"LICENSE", "Licence text"}, {"B.LST", "Listed"}, {"A.ME", "Me text"}},
       "described from A.ME",
       "Me text"},
      {"within one item, the archive's order",
       {{"Z.FAQ", "Zed faq"}, {"A.FAQ", "Ay faq"}},
       "described from Z.FAQ",
       "Zed faq"},
      {"a file that is no text passes the turn",
       {{"X.ME", std::string("\x01\x02\x03\x04\x05\x06 binary", 13)}, {"INFO", "Info text"}},
       "described from INFO",
       "Info text"},
      {"a name with no extension comes last",
       {{"NOTES", "Plain notes"}, {"X.NOW", "Now"}},
       "described from X.NOW",
       "Now"},
  });
}

TEST(Deep, ArchivesInsideTheArchiveDepthFirstInMemberOrder) {
  std::string lzh = fixtures::Build(Format::kLzh, {{"README.TXT", "Inner readme"}});
  RunCases({
      {"an inner LZH",
       {{"PROG.EXE", kProgram}, {"INNER.LZH", lzh}},
       "described from INNER.LZH/readme.txt",
       "Inner readme"},
      {"an archive under any name, of any kind",
       {{"DATA.BIN", fixtures::Build(Format::kArj, {{"GUIDE.DOC", "Arj guide"}})}},
       "described from DATA.BIN/GUIDE.DOC",
       "Arj guide"},
      {"depth first: the first archive whole before the next",
       {{"A.ZIP", Zip({{"B.ZIP", Zip({{"DEEP.TXT", "Deep text"}})}})},
        {"C.ZIP", Zip({{"C.TXT", "Second"}})}},
       "described from A.ZIP/B.ZIP/DEEP.TXT",
       "Deep text"},
      {"in member order",
       {{"Z.ZIP", Zip({{"Z.TXT", "Zed"}})}, {"A.ZIP", Zip({{"A.TXT", "Ay"}})}},
       "described from Z.ZIP/Z.TXT",
       "Zed"},
      {"a self-extracting ZIP",
       {{"SETUP.EXE", kProgram + std::string(200, '\0') + Zip({{"SETUP.DOC", "Setup guide"}})}},
       "described from SETUP.EXE/SETUP.DOC",
       "Setup guide"},
      {"three levels below, no more",
       {{"1.ZIP", Zip({{"2.ZIP", Zip({{"3.ZIP", Zip({{"4.ZIP", Zip({{"D.TXT", "Four"}})}})}})}})},
        {"C.ZIP", Zip({{"3.ZIP", Zip({{"C.TXT", "Three"}})}})}},
       "described from C.ZIP/3.ZIP/C.TXT",
       "Three"},
      {"a CP/M library, stored",
       {{"LIB.LBR", Library({{"README  TXT", "Library readme"}})}},
       "described from LIB.LBR/README.TXT",
       "Library readme"},
      {"a CP/M library, squeezed",
       {{"SQ.LBR", Library({{"ABA     TQT", kSqueezedAba}})}},
       "described from SQ.LBR/ABA.TXT",
       "ABA"},
  });
}

TEST(Deep, ASourceFilesOpeningCommentLast) {
  RunCases({
      {"a C header",
       {{"DHELP.H", kLongComment}, {"DHELP.EXE", kProgram}},
       "described from the opening comment of DHELP.H",
       "DHELP: a pop-up help screen utility for the"},
      {"fewer than 40 letters pass the turn",
       {{"A.C", "/* short */"},
        {"B.PAS", "{$I-}\r\n{ Windows, menus and dialogs drawn on the text screen }\r\n"}},
       "described from the opening comment of B.PAS",
       "Windows, menus and dialogs drawn on the text"},
      {"assembler lines",
       {{"L.ASM", "; LIFE runs on whatever the screen holds now\r\n; ESC quits\r\nmov ax,1\r\n"}},
       "described from the opening comment of L.ASM",
       "LIFE runs on whatever the screen holds now "},
      {"BASIC lines",
       {{"G.BAS",
         "10 REM A guessing game for two players at one\r\n20 REM computer keyboard\r\n30 "
         "PRINT\r\n"}},
       "described from the opening comment of G.BAS",
       "A guessing game for two players at one comput"},
      {"an inner archive's text comes before any comment",
       {{"X.C", kLongComment}, {"IN.ZIP", Zip({{"README.TXT", "Inner"}})}},
       "described from IN.ZIP/README.TXT",
       "Inner"},
      {"a comment of an inner archive",
       {{"SRC.ZIP", Zip({{"DHELP.H", kLongComment}})}},
       "described from the opening comment of SRC.ZIP/DHELP.H",
       "DHELP: a pop-up help screen utility for the"},
  });
}

// With --tools the listed archive goes to its tool, and the archives inside it to our
// readers still; two entries in one run, each left clean for the next.
TEST(Deep, InnerArchivesAreOursWithToolsToo) {
  if (!test::HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/A.ZIP", Zip({{"X.EXE", kProgram}, {"IN.ZIP", Zip({{"IN.TXT", "Inner text"}})}}));
  dir.Write("DL/B.ZIP", Zip({{"B.EXE", kProgram}, {"Z.ZIP", Zip({{"X.EXE", kProgram}})}}));
  dir.Write("DIR20", EntryLine("A.ZIP") + "\r\n" + EntryLine("B.ZIP") + "\r\n");
  RunResult r = RunBinary(dir.path(), {"--tools", "--deep", "-v", "DIR20", "DL", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.err.starts_with("vuk-zeda: A.ZIP: described from IN.ZIP/IN.TXT\n")) << r.err;
  EXPECT_NE(r.err.find("vuk-zeda: B.ZIP: unsuccessful"), std::string::npos) << r.err;
  EXPECT_EQ(dir.Read("DIR20"),
            EntryHead("A.ZIP") + "Inner text\r\n" + EntryHead("B.ZIP") + " \r\n");
}

TEST(Deep, OnlyWithTheOption) {
  ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/A.ZIP", Zip({{"1STREAD.ME", "Read me first"}, {"IN.ZIP", Zip({{"A.TXT", "a"}})}}));
  dir.Write("DL/B.LBR", Library({{"README  TXT", "Library readme"}}));
  std::string listing = EntryLine("A.ZIP") + "\r\n" + EntryLine("B.LBR") + "\r\n";
  dir.Write("DIR20", listing);
  RunResult r = RunBinary(dir.path(), {"-v", "DIR20", "DL", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string unchanged = EntryHead("A.ZIP") + " \r\n" + EntryHead("B.LBR") + " \r\n";
  EXPECT_EQ(dir.Read("DIR20"), unchanged);
  // A listed library is no archive kind of the listing's, --deep or not.
  dir.Write("DIR20", listing);
  r = RunBinary(dir.path(), {"--deep", "-v", "DIR20", "DL", "1"});
  EXPECT_NE(r.err.find("B.LBR: skipped: the extension is not an archive kind or UNP"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir.Read("DIR20"),
            EntryHead("A.ZIP") + "Read me first\r\n" + EntryHead("B.LBR") + " \r\n");
}

// An archive nested a thousand times, and one of thousands of inner archives, each cost
// bounded work and end unsuccessful as the rules say (the text lies past the bounds).
TEST(Deep, NestingAndFanningOutStayBounded) {
  std::string nested = Zip({{"DEEP.TXT", "Too deep"}});
  for (int i = 0; i < 1000; ++i) nested = Zip({{"N.ZIP", nested}});
  std::vector<Member> many;
  std::string small = Zip({{"X.EXE", kProgram}});
  for (int i = 0; i < 3000; ++i) many.push_back({"I" + std::to_string(i) + ".ZIP", small});
  many.push_back({"LAST.ZIP", Zip({{"LAST.TXT", "Past the bound"}})});
  ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/N.ZIP", nested);
  dir.Write("DL/F.ZIP", Zip(many));
  std::string listing = EntryLine("N.ZIP") + "\r\n" + EntryLine("F.ZIP") + "\r\n";
  dir.Write("DIR20", listing);
  RunResult r = RunBinary(dir.path(), {"--deep", "-v", "DIR20", "DL", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.Read("DIR20"), EntryHead("N.ZIP") + " \r\n" + EntryHead("F.ZIP") + " \r\n");
  EXPECT_NE(r.err.find("N.ZIP: unsuccessful"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("F.ZIP: unsuccessful"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vz
