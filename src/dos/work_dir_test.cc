// The work directory's table on a fake archive that records every decode: a member decoded
// twice, unasked or only to be deleted shows, and so does a byte written to the held folder.
#include "dos/work_dir.h"

#include <gtest/gtest.h>

#include "archive/zip.h"
#include "support/fake_reader.h"
#include "support/fixtures.h"
#include "support/scratch.h"

namespace vz {
namespace {

std::string Bytes(const std::shared_ptr<WorkFile>& file) {
  if (!file) return "<none>";
  if (file->in_memory()) return std::string(file->bytes());
  std::string bytes(file->size(), '\0');
  EXPECT_TRUE(file->Opened().ReadExactlyAt(0, bytes.data(), bytes.size()));
  return bytes;
}

TEST(WorkDirectoryTest, AMemberIsDecodedOnceWhenReadAndNeverWhenDeleted) {
  test::FakeArchive a;
  a.Add("README.TXT", "read me");
  a.Add("OTHER.DOC", "doc");
  a.Add("BAD.TXT", "garbled").status = DecodeStatus::kDamaged;
  WorkDirectory work;
  work.TakeMembers(a.List());
  EXPECT_EQ(work.Find("readme.txt", true), "README.TXT");
  EXPECT_TRUE(a.decoded.empty());  // listed, found, not read
  std::shared_ptr<WorkFile> read = work.Read("README.TXT", nullptr);
  work.Put("$VUKDESC", read);
  EXPECT_EQ(Bytes(work.Read("$VUKDESC", nullptr)), "read me");
  EXPECT_EQ(Bytes(work.Read("README.TXT", nullptr)), "read me");
  EXPECT_EQ(work.Read("BAD.TXT", nullptr), nullptr);
  EXPECT_EQ(work.Find("BAD.TXT", true), std::nullopt);  // absent from then on
  EXPECT_EQ(work.passed_over(), "the matching member is damaged");
  EXPECT_TRUE(work.Remove("OTHER.DOC"));
  EXPECT_EQ(a.decoded, (std::vector<std::uint64_t>{0, 2}));
  // The next extraction's members take the place of what was left waiting, not of files.
  test::FakeArchive b;
  b.Add("NEW.TXT", "new");
  work.TakeMembers(b.List());
  EXPECT_EQ(work.Matching(Wildcard("*.*"), true),
            (std::vector<std::string>{"$VUKDESC", "NEW.TXT", "README.TXT"}));
  EXPECT_EQ(work.passed_over(), "");
}

// A killed run's files are the directory's from the start and go with their names; bytes
// beyond the bound are a file of the folder with no name.
TEST(WorkDirectoryTest, TheHeldFolderHoldsOnlyWhatWasLeftAndWhatPassesTheBound) {
  test::ScratchDir dir;
  dir.Write("LEFT.TXT", "left");
  dir.MakeDir("SUB");
  Dir folder = Dir::Open(dir.path());
  WorkDirectory work(8);
  work.Hold(&folder);
  EXPECT_EQ(work.Matching(Wildcard("*.*"), false), std::vector<std::string>{"LEFT.TXT"});
  std::shared_ptr<WorkFile> left = work.Read("LEFT.TXT", nullptr);
  work.Put("COPY", left);
  EXPECT_TRUE(work.Remove("LEFT.TXT"));
  EXPECT_EQ(dir.List(), std::vector<std::string>{"SUB"});
  EXPECT_EQ(Bytes(work.Read("COPY", nullptr)), "left");  // still open under its second name

  WorkDirectory::Writer small(work);
  int err = 0;
  ASSERT_TRUE(small.Write("12345678", &err));
  std::shared_ptr<WorkFile> in_memory = small.Finish();
  EXPECT_TRUE(in_memory->in_memory());
  WorkDirectory::Writer large(work);
  ASSERT_TRUE(large.Write("abc", &err));
  std::shared_ptr<WorkFile> on_disk = large.Finish();
  EXPECT_FALSE(on_disk->in_memory());
  EXPECT_EQ(Bytes(on_disk), "abc");
  in_memory.reset();  // its bytes are given back to the bound
  WorkDirectory::Writer again(work);
  ASSERT_TRUE(again.Write("12345678", &err));
  EXPECT_TRUE(again.Finish()->in_memory());
  EXPECT_EQ(dir.List(), std::vector<std::string>{"SUB"});
}

// A catalog of a ZIP held in memory.
MemberCatalog ZipCatalog(const std::vector<fixtures::Member>& members) {
  auto bytes = std::make_shared<std::string>(fixtures::Build(fixtures::Format::kZip, members));
  return MemberCatalog(ZipReader(), KeptArchive(ArchiveBytes(*bytes), bytes), 1 << 20);
}

// An archive entered shows its members in place of the outer one's, in its own order, and
// leaving it shows the outer ones again, decoded or waiting as they were; files that are no
// member stay throughout, and the next extraction forgets every level.
TEST(WorkDirectoryTest, AnArchiveInsideTakesTheOuterMembersPlaceUntilLeft) {
  WorkDirectory work;
  work.TakeMembers(ZipCatalog({{"Z.TXT", "outer z"}, {"A.ZIP", "x"}, {"SAME.TXT", "outer"}}));
  EXPECT_EQ(work.MemberOrder(), (std::vector<std::string>{"Z.TXT", "A.ZIP", "SAME.TXT"}));
  EXPECT_EQ(Bytes(work.Read("Z.TXT", nullptr)), "outer z");
  EXPECT_EQ(work.Head("SAME.TXT", 3), "out");
  EXPECT_EQ(work.SizeOf("SAME.TXT"), 5u);
  work.Put("$VUKDESC", work.Read("Z.TXT", nullptr));
  work.EnterArchive(ZipCatalog({{"SAME.TXT", "inner"}, {"B.DOC", "b"}}));
  EXPECT_EQ(work.depth(), 1u);
  EXPECT_EQ(work.MemberOrder(), (std::vector<std::string>{"SAME.TXT", "B.DOC"}));
  EXPECT_EQ(work.Matching(Wildcard("*.*"), true),
            (std::vector<std::string>{"$VUKDESC", "B.DOC", "SAME.TXT"}));
  EXPECT_EQ(Bytes(work.Read("SAME.TXT", nullptr)), "inner");
  EXPECT_TRUE(work.LeaveArchive());
  EXPECT_FALSE(work.LeaveArchive());
  EXPECT_EQ(work.MemberOrder(), (std::vector<std::string>{"Z.TXT", "A.ZIP", "SAME.TXT"}));
  EXPECT_EQ(Bytes(work.Read("SAME.TXT", nullptr)), "outer");
  EXPECT_EQ(Bytes(work.Read("$VUKDESC", nullptr)), "outer z");
  work.EnterArchive(ZipCatalog({{"C.TXT", "c"}}));
  work.TakeMembers(ZipCatalog({{"N.TXT", "next"}}));
  EXPECT_EQ(work.depth(), 0u);
  EXPECT_EQ(work.MemberOrder(), std::vector<std::string>{"N.TXT"});
}

}  // namespace
}  // namespace vz
