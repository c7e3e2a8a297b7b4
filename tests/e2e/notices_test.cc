// Notices on standard error: each begins with the program's name, and a DiskDir that names
// no directory is told once at start-up while the run goes on as before.
#include <gtest/gtest.h>

#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::ScratchDir;

TEST(Notices, ADiskDirThatNamesNoDirectoryIsToldOnce) {
  struct Case {
    std::string disk_dir;
    std::string notice;  // empty: none
  } cases[] = {
      {"D:\\DL20",
       "vuk-zeda: D:\\DL20\\ names no directory; archive entries will end Unsuccessful\n"},
      {"nosuch", "vuk-zeda: NOSUCH\\ names no directory; archive entries will end Unsuccessful\n"},
      {"afile", "vuk-zeda: AFILE\\ names no directory; archive entries will end Unsuccessful\n"},
      {"dl", ""},
      {"DL\\", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("AFILE", "not a directory");
    std::string listing = EntryLine("FOO.ZIP") + "\r\n" + EntryLine("BAR.ZIP") + "\r\n";
    dir.Write("DIR20", listing);
    test::RunResult r = RunBinary(dir.path(), {"dir20", c.disk_dir});
    EXPECT_EQ(r.err, c.notice) << c.disk_dir;
    EXPECT_EQ(r.status, 0) << c.disk_dir;
    EXPECT_NE(r.out.find("BAR.ZIP       Extracting... Searching... Unsuccessful\r\n\r\nDone!"),
              std::string::npos)
        << c.disk_dir << r.out;
    EXPECT_EQ(dir.Read("DIR20.BAK"), listing);
  }
}

}  // namespace
}  // namespace vz
