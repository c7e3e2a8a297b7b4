// The replacement steps on real files: the new file lands only on the listing as opened, a
// listing replaced meanwhile is put back as it was, and the backup is the opened file itself.
#include "os/replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"

namespace vz {
namespace {

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("LIST", "old listing");
    dir_.Write("LIST.TMP", "new listing");
    listing_ = open((dir_ / "LIST").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(listing_, 0);
    ASSERT_TRUE(StampOf(listing_, &opened_));
  }
  void TearDown() override { close(listing_); }
  RenameOutcome Rename() {
    int err = 0;
    return RenameOnto(dir_ / "LIST.TMP", dir_ / "LIST", listing_, opened_, &err);
  }

  test::ScratchDir dir_;
  int listing_ = -1;
  FileStamp opened_;
};

TEST_F(ReplaceTest, TheNewFileTakesThePlaceOfTheListingAsOpened) {
  EXPECT_EQ(PathOfOpenFile(listing_), dir_ / "LIST");
  EXPECT_EQ(Rename(), RenameOutcome::kRenamed);
  EXPECT_EQ(dir_.Read("LIST"), "new listing");
  EXPECT_FALSE(dir_.Exists("LIST.TMP"));
}

// Whatever another program did to the listing stays as it did it; the new file stays too.
TEST_F(ReplaceTest, AListingChangedMeanwhileIsLeftAsItIs) {
  struct Case {
    std::string what;
    void (*change)(const test::ScratchDir&);
    FileChange seen;
    std::string listing;
  } cases[] = {
      {"replaced",
       [](const test::ScratchDir& d) {
         d.Write("OTHER", "the BBS's listing");
         rename((d / "OTHER").c_str(), (d / "LIST").c_str());
       },
       FileChange::kReplaced, "the BBS's listing"},
      {"written",
       [](const test::ScratchDir& d) {
         int fd = open((d / "LIST").c_str(), O_WRONLY | O_APPEND);
         EXPECT_EQ(write(fd, " and more", 9), 9);
         close(fd);
       },
       FileChange::kWritten, "old listing and more"},
  };
  for (const Case& c : cases) {
    TearDown();  // each case from a listing opened afresh
    SetUp();
    c.change(dir_);
    EXPECT_EQ(CheckUnchanged(listing_, dir_ / "LIST", opened_), c.seen) << c.what;
    EXPECT_EQ(Rename(), RenameOutcome::kChanged) << c.what;
    EXPECT_EQ(dir_.Read("LIST"), c.listing) << c.what;
    EXPECT_EQ(dir_.Read("LIST.TMP"), "new listing") << c.what;
  }
}

// The backup is the file the run opened, even once its name leads to another file, and it
// replaces an older backup; no name of its own is left behind.
TEST_F(ReplaceTest, TheBackupIsTheOpenedFileUnderASecondName) {
  dir_.Write("LIST.BAK", "older backup");
  ASSERT_EQ(rename((dir_ / "LIST").c_str(), (dir_ / "MOVED").c_str()), 0);
  dir_.Write("LIST", "the BBS's listing");
  int err = 0;
  ASSERT_EQ(LinkBackup(listing_, dir_ / "LIST.BAK", &err), LinkOutcome::kLinked) << err;
  EXPECT_EQ(dir_.Read("LIST.BAK"), "old listing");
  struct stat bak;
  ASSERT_EQ(stat((dir_ / "LIST.BAK").c_str(), &bak), 0);
  EXPECT_EQ(bak.st_ino, static_cast<ino_t>(opened_.id.inode));
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"LIST", "LIST.BAK", "LIST.TMP", "MOVED"}));
}

}  // namespace
}  // namespace vz
