// Notices on standard error: each begins with the program's name; a run that could describe
// nothing says why and ends with status 1.
#include <gtest/gtest.h>

#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::ScratchDir;

// A run that could describe nothing is no success: a DiskDir that names no directory is told
// once at start-up and the run goes on as before, to end with status 1; a listing whose
// lines end in LF alone is refused before anything is made. One CR anywhere in the start of
// a listing, or no line end at all, is a listing like any other.
TEST(Notices, ARunThatCouldDescribeNothingEndsWithStatusOne) {
  const std::string crlf = EntryLine("FOO.ZIP") + "\r\n" + EntryLine("BAR.ZIP") + "\r\n";
  const std::string lf = EntryLine("FOO.UNP") + "\n" + EntryLine("BAR.UNP") + "\n";
  const std::string lf_refused =
      "vuk-zeda: DIR20 has LF line ends; a PCBoard listing has CR LF (unix2dos converts it); "
      "nothing changed\n";
  auto no_dir = [](std::string name) {
    return "vuk-zeda: " + name +
           " names no directory; archive and UNP entries will end Unsuccessful\n";
  };
  enum class Ending { kReplaced, kDryRun, kRefused };
  struct Case {
    std::vector<std::string> args;
    std::string listing;
    std::string err;  // the notices, in full
    int status;
    Ending ending;
  } cases[] = {
      {{"dir20", "D:\\DL20"}, crlf, no_dir("D:\\DL20\\"), 1, Ending::kReplaced},
      {{"dir20", "nosuch"}, crlf, no_dir("NOSUCH\\"), 1, Ending::kReplaced},
      {{"dir20", "afile"}, crlf, no_dir("AFILE\\"), 1, Ending::kReplaced},
      {{"-n", "dir20", "nosuch"},
       crlf,
       no_dir("NOSUCH\\") +
           "vuk-zeda: dry run: the new listing is in DIR20.TMP; DIR20 is unchanged\n",
       1,
       Ending::kDryRun},
      {{"dir20", "dl"}, crlf, "", 0, Ending::kReplaced},
      {{"dir20", "DL\\"}, crlf, "", 0, Ending::kReplaced},
      {{"dir20", "dl"}, lf, lf_refused, 1, Ending::kRefused},
      {{"dir20", "nosuch", "-n"}, lf, lf_refused, 1, Ending::kRefused},
      {{"dir20", "dl"},
       EntryLine("FOO.UNP") + "\r\n" + EntryLine("BAR.UNP") + "\n",
       "",
       0,
       Ending::kReplaced},
      {{"dir20", "dl"}, EntryLine("FOO.UNP"), "", 0, Ending::kReplaced},
  };
  for (const Case& c : cases) {
    std::string what = testing::PrintToString(c.args) + " " + testing::PrintToString(c.listing);
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("AFILE", "not a directory");
    dir.Write("DIR20", c.listing);
    test::RunResult r = RunBinary(dir.path(), c.args);
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
    std::vector<std::string> names = {"AFILE", "DIR20", "DL"};
    switch (c.ending) {
      case Ending::kReplaced:
        EXPECT_NE(r.out.find("Done!"), std::string::npos) << what << r.out;
        EXPECT_EQ(dir.Read("DIR20.BAK"), c.listing) << what;
        names.insert(names.begin() + 2, "DIR20.BAK");
        break;
      case Ending::kDryRun:
        EXPECT_EQ(dir.Read("DIR20"), c.listing) << what;
        names.insert(names.begin() + 2, "DIR20.TMP");
        break;
      case Ending::kRefused:
        EXPECT_EQ(r.out.find("Done!"), std::string::npos) << what << r.out;
        EXPECT_EQ(dir.Read("DIR20"), c.listing) << what;
        break;
    }
    EXPECT_EQ(dir.List(), names) << what;
  }
}

// A notice names a listed file as the operator typed it, never through the work directory.
// The notice here: a HYP archive with a compressed member of a version 3.0.
TEST(Notices, AListedFileIsNamedAsTyped) {
  ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/FOO.HYP",
            std::string("\x1AHP\x30", 4) + std::string(16, '\0') + "\x20\x05" + "A.TXT");
  dir.Write("DIR20", EntryLine("FOO.HYP") + "\r\n");
  test::RunResult r = RunBinary(dir.path(), {"dir20", "dl"});
  EXPECT_EQ(r.err,
            "vuk-zeda: HYP: DL\\FOO.HYP holds compressed members, which are not supported\n");
}

}  // namespace
}  // namespace vz
