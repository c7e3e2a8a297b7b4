// What a hostile tool may leave in its staging folder, and what of it reaches the work
// directory: plain private files only, flat, and nothing outside touched on the way.
#include "tools/stage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"

namespace vz {
namespace {

TEST(Stage, OnlyPlainPrivateFilesAreMovedAndTheRestIsRemoved) {
  test::ScratchDir outside, work, stage;
  outside.Write("SECRET.TXT", "secret");
  outside.MakeDir("tree");
  outside.Write("tree/KEEP.TXT", "keep");
  chmod((outside / "tree").c_str(), 0555);
  stage.Write("A.TXT", "top");
  stage.Write("EMPTY.TXT", "");
  stage.Write("BIG.TXT", std::string(100, 'x'));
  stage.MakeDir("sub");
  stage.Write("sub/A.TXT", "deeper, later in name order");
  stage.Write("sub/B.DOC", "b");
  stage.MakeDir("closed");
  stage.Write("closed/C.NFO", "c");
  chmod((stage / "closed").c_str(), 0);
  ASSERT_EQ(symlink((outside / "SECRET.TXT").c_str(), (stage / "LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink((outside / "tree").c_str(), (stage / "dirlink").c_str()), 0);
  ASSERT_EQ(link((outside / "SECRET.TXT").c_str(), (stage / "HARD.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo((stage / "PIPE.TXT").c_str(), 0600), 0);

  TreeSize size = SizeOfTree(stage.path());
  EXPECT_GT(size.bytes, 0u);
  EXPECT_EQ(size.files, 12u);  // folders, links and the pipe are names taken too
  EXPECT_EQ(MoveFilesFlat(stage.path(), work.path(), 100), 5);
  EXPECT_EQ(work.List(), (std::vector<std::string>{"A.TXT", "B.DOC", "C.NFO", "EMPTY.TXT"}));
  EXPECT_EQ(work.Read("A.TXT"), "deeper, later in name order");
  EXPECT_TRUE(RemoveTree(stage.path()));
  EXPECT_FALSE(test::FileExists(stage.path()));
  EXPECT_EQ(outside.List(), (std::vector<std::string>{"SECRET.TXT", "tree"}));
  EXPECT_EQ(outside.Read("tree/KEEP.TXT"), "keep");
  struct stat st;
  ASSERT_EQ(stat((outside / "SECRET.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  ASSERT_EQ(stat((outside / "tree").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0555u) << "the folder a link points to keeps its mode";
}

// A file placed once is moved on only as that very file: one swapped for another file or
// for a link meanwhile does not arrive.
TEST(Stage, PlacedFilesMoveOnOnlyAsTheFilesPlaced) {
  test::ScratchDir stage, held, work;
  for (const char* name : {"A.TXT", "B.DOC", "C.NFO"}) stage.Write(name, name);
  PlacedFiles placed;
  ASSERT_EQ(MoveFilesFlat(stage.path(), held.path(), 100, &placed), 3);
  ASSERT_EQ(placed.size(), 3u);
  ASSERT_EQ(unlink((held / "A.TXT").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", (held / "A.TXT").c_str()), 0);
  held.Write("B.NEW", "another file, put in B.DOC's place");
  ASSERT_EQ(rename((held / "B.NEW").c_str(), (held / "B.DOC").c_str()), 0);
  EXPECT_EQ(MovePlaced(held.path(), placed, work.path()), 1);
  EXPECT_EQ(work.List(), (std::vector<std::string>{"C.NFO"}));
  EXPECT_EQ(work.Read("C.NFO"), "C.NFO");
}

// A tree far deeper than the descriptors the run may hold is measured, taken flat and removed
// whole, with few descriptors to spare.
TEST(Stage, ATreeOfAnyDepthIsWalkedWithFewDescriptors) {
  constexpr int kDepth = 20000;
  test::ScratchDir stage, work;
  stage.Write("TOP.TXT", "top");
  test::MakeNestedFolders(stage.path(), kDepth, "DEEP.TXT", "at the bottom");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit few{64, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  TreeSize size = SizeOfTree(stage.path());
  int moved = MoveFilesFlat(stage.path(), work.path(), 100);
  bool removed = RemoveTree(stage.path());
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(size.files, kDepth + 2u);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(work.Read("DEEP.TXT"), "at the bottom");
  EXPECT_TRUE(removed);
  EXPECT_FALSE(test::FileExists(stage.path()));
}

}  // namespace
}  // namespace vz
