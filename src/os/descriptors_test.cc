// Whether a name still leads to a folder held open, after each way another user may change
// the name meanwhile.
#include "os/descriptors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/scratch.h"

namespace vz {
namespace {

TEST(Dir, AnEntryIsTheHeldFolderOnlyWhileItsNameLeadsToItWithoutALink) {
  struct Case {
    std::string what;
    void (*change)(const test::ScratchDir& dir);
    bool still;
  } cases[] = {
      {"unchanged", [](const test::ScratchDir&) {}, true},
      {"a link to it in its place",
       [](const test::ScratchDir& dir) {
         ASSERT_EQ(std::rename((dir / "W").c_str(), (dir / "MOVED").c_str()), 0);
         ASSERT_EQ(symlink("MOVED", (dir / "W").c_str()), 0);
       },
       false},
      {"another folder in its place",
       [](const test::ScratchDir& dir) {
         ASSERT_EQ(std::rename((dir / "W").c_str(), (dir / "MOVED").c_str()), 0);
         ASSERT_EQ(std::rename((dir / "OTHER").c_str(), (dir / "W").c_str()), 0);
       },
       false},
      {"removed", [](const test::ScratchDir& dir) { ASSERT_EQ(rmdir((dir / "W").c_str()), 0); },
       false},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    dir.MakeDir("W");
    dir.MakeDir("OTHER");
    const Dir start = Dir::Open(dir.path()), held = start.Sub("W");
    ASSERT_TRUE(held.valid());
    c.change(dir);
    EXPECT_EQ(start.EntryIs("W", held), c.still) << c.what;
    EXPECT_FALSE(start.EntryIs("OTHER", held)) << c.what;
  }
}

}  // namespace
}  // namespace vz
