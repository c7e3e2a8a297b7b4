// What an extractor left, held against the sizes and CRCs the archive records.
#include "tools/member_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/fixtures.h"
#include "support/scratch.h"

namespace vz {
namespace {

using fixtures::Format;

TEST(MemberCheck, FilesMustBeMembersOfTheArchive) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // what the stage holds
    bool intact;
  } cases[] = {
      {"both members", {{"A.TXT", "first member"}, {"sub/B.DOC", "second"}}, true},
      {"one member, empty leftovers", {{"A.TXT", "first member"}, {"C.TXT", ""}}, true},
      {"damaged byte", {{"A.TXT", "first membex"}}, false},
      {"cut short", {{"A.TXT", "first membe"}}, false},
      {"not in the archive", {{"A.TXT", "first member"}, {"X.TXT", "stranger"}}, false},
  };
  for (auto [format, ok] :
       {std::pair{Format::kZoo, &ZooFilesIntact}, std::pair{Format::kArc, &ArcFilesIntact},
        std::pair{Format::kPak, &ArcFilesIntact}}) {
    test::ScratchDir dir;
    std::string archive = fixtures::Build(format, {{"A.TXT", "first member"}, {"B.DOC", "second"}});
    dir.Write("ARCHIVE", archive);
    FileStatus st;
    for (const Case& c : cases) {
      test::ScratchDir stage;
      stage.MakeDir("sub");
      for (const auto& [name, data] : c.files) stage.Write(name, data);
      EXPECT_EQ(ok(OpenRegular(dir / "ARCHIVE", &st), stage.path()), c.intact) << c.what;
      // An empty file that is no member is left of one the tool could not write.
      EXPECT_FALSE(stage.Exists("C.TXT")) << c.what;
    }
    dir.Write("EMPTY", fixtures::Build(format, {{"E.TXT", ""}}));
    test::ScratchDir empty;
    empty.Write("E.TXT", "");
    EXPECT_TRUE(ok(OpenRegular(dir / "EMPTY", &st), empty.path()));
    EXPECT_TRUE(empty.Exists("E.TXT")) << "an empty member is a member";
    dir.Write("CUT", fixtures::Truncate(archive, archive.size() / 2));
    test::ScratchDir stage;
    EXPECT_FALSE(ok(OpenRegular(dir / "CUT", &st), stage.path()))
        << "a truncated archive has no sound directory " << static_cast<int>(format);
  }
}

// A member deep below the folder is checked as one at its top.
TEST(MemberCheck, MembersAreFoundAtAnyDepth) {
  test::ScratchDir dir, stage;
  dir.Write("ARCHIVE", fixtures::Build(Format::kZoo, {{"ZEDA.TXT", "top"}, {"X.TXT", "deep"}}));
  stage.Write("ZEDA.TXT", "top");
  test::MakeNestedFolders(stage.path(), 300, "X.TXT", "deep");
  FileStatus st;
  EXPECT_TRUE(ZooFilesIntact(OpenRegular(dir / "ARCHIVE", &st), stage.path()));
}

}  // namespace
}  // namespace vz
