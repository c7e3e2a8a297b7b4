// Descriptions built end to end from UNP entries: the copy path, the filter's lines in the
// new listing, the line count, the history that runs across entries, and Escape mid-build.
#include <gtest/gtest.h>

#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryHead;
using test::EntryLine;
using test::kContinuationHead;
using test::RunBinary;
using test::ScratchDir;

struct Area {
  ScratchDir dir;
  Area() { dir.MakeDir("DL"); }
  void File(std::string_view name, std::string_view text) const {
    dir.Write("DL/" + std::string(name), text);
  }
  void Listing(std::string_view text) const { dir.Write("DIR20", text); }
  std::string NewListing() const { return dir.Read("DIR20"); }
};

TEST(Describe, WritesOneLinePerWholeDescLine) {
  struct Case {
    std::string lines_word;
    int lines;
  } cases[] = {{"1", 1}, {"2.5", 2}, {"16", 16}, {"", 1}};
  for (const Case& c : cases) {
    Area area;
    area.File("FOO.UNP", "A small editor.\r\n");
    area.Listing(EntryLine("FOO.UNP") + "\r\n");
    std::vector<std::string> args = {"dir20", "dl"};
    if (c.lines_word != "none") args.push_back(c.lines_word);
    test::RunResult r = RunBinary(area.dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::string expected = EntryHead("FOO.UNP") + "A small editor. \r\n";
    for (int n = 2; n <= c.lines; ++n) expected += kContinuationHead + "\r\n";
    EXPECT_EQ(area.NewListing(), expected) << "DescLines " << c.lines_word;
    EXPECT_NE(r.out.find("FOO.UNP       Examining... Successful!\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(area.dir.Read("DL/FOO.UNP"), "A small editor.\r\n");
  }
}

TEST(Describe, AnEmptyTextStillGivesEveryLine) {
  Area area;
  area.File("EMPTY.UNP", "");
  area.Listing(EntryLine("EMPTY.UNP") + "\r\n");
  test::RunResult r = RunBinary(area.dir.path(), {"dir20", "dl", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(area.NewListing(), EntryHead("EMPTY.UNP") + "\r\n" + kContinuationHead + "\r\n" +
                                   kContinuationHead + "\r\n");
}

// A missing UNP file must not be described with the text the previous entry left.
TEST(Describe, AMissingUnpFileIsUnsuccessfulNotAnotherFilesText) {
  Area area;
  area.File("FIRST.UNP", "First text");
  area.Listing(EntryLine("FIRST.UNP") + "\r\n" + EntryLine("GONE.UNP") + "\r\n");
  test::RunResult r = RunBinary(area.dir.path(), {"dir20", "dl", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(area.NewListing(),
            EntryHead("FIRST.UNP") + "First text\r\n" + EntryLine("GONE.UNP") + "   \r\n");
  EXPECT_NE(r.out.find("GONE.UNP      Examining... Unsuccessful\r\n"), std::string::npos);
}

TEST(Describe, TheHistoryRunsAcrossEntries) {
  Area area;
  area.File("A.UNP", "ends with -");
  area.File("B.UNP", "-x");
  area.Listing(EntryLine("A.UNP") + "\r\n" + EntryLine("B.UNP") + "\r\n");
  RunBinary(area.dir.path(), {"dir20", "dl", "1"});
  EXPECT_EQ(area.NewListing(),
            EntryHead("A.UNP") + "ends with -\r\n" + EntryHead("B.UNP") + "x\r\n");
}

TEST(Describe, RelativeAndAbsoluteDiskDirFindTheSameFile) {
  Area area;
  area.File("FOO.UNP", "Found");
  area.Listing(EntryLine("FOO.UNP") + "\r\n");
  for (std::string disk : {std::string("dl"), std::string("DL\\"), area.dir / "DL"}) {
    area.Listing(EntryLine("FOO.UNP") + "\r\n");
    test::RunResult r = RunBinary(area.dir.path(), {"dir20", disk, "1"});
    EXPECT_EQ(area.NewListing(), EntryHead("FOO.UNP") + "Found\r\n") << disk << r.out;
  }
}

TEST(Describe, EscapeAfterTheFirstWrittenLineAborts) {
  Area area;
  area.File("FOO.UNP", "Some text that would fill more than one line of the description.");
  std::string listing = EntryLine("FOO.UNP") + "\r\n";
  area.Listing(listing);
  test::RunResult r = RunBinary(area.dir.path(), {"dir20", "dl"}, {.keys = "x\x1b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FOO.UNP       Examining... \a\r\nAborted by <ESC>"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Successful!"), std::string::npos);
  EXPECT_EQ(area.NewListing(), listing);
  EXPECT_EQ(area.dir.List(), (std::vector<std::string>{"DIR20", "DL"}));
}

TEST(Describe, ALongTextGivesItsFirstLine) {
  Area area;
  std::string text = "Start of a long text. ";
  for (int i = 0; i < 200000; ++i) text += "0123456789";
  area.File("BIG.UNP", text);
  area.Listing(EntryLine("BIG.UNP") + "\r\n");
  test::RunResult r = RunBinary(area.dir.path(), {"dir20", "dl", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(area.NewListing(),
            EntryHead("BIG.UNP") + "Start of a long text. 01234567890123456789012\r\n");
}

}  // namespace
}  // namespace vz
