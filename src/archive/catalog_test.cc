// The catalog decides which members a flat extraction would leave; a fake reader records
// every decode, so listing that decodes anything shows.
#include "archive/catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "archive/zip.h"
#include "support/fake_reader.h"
#include "support/fixtures.h"

namespace vz {
namespace {

std::vector<std::string> Placed(const MemberCatalog& c) {
  std::vector<std::string> names;
  for (const ArchiveMember& m : c.members()) names.push_back(m.placed);
  return names;
}

TEST(CatalogTest, KeepsWhatAFlatExtractionLeaves) {
  test::FakeArchive a;
  a.Add("A.TXT", "first");
  a.Add("B.TXT", "b");
  a.Add("A.TXT", "second");                           // replaces the first
  a.Add("B.TXT", "secret").member.encrypted = true;   // skipped: the B before it stays
  test::FakeMember& ppmd = a.Add("A.TXT", "unread");  // no decoder: the A before it stays
  ppmd.member.decodable = false;
  ppmd.member.method = "PPMd";
  a.Add("", "a folder");
  a.Add("..", "x");
  a.Add("SUB/C.TXT", "x");
  a.Add("HUGE.TXT", std::string(1000, 'h'));  // at the size bound
  a.Add("EMPTY.TXT", "");
  MemberCatalog c = a.List();
  EXPECT_EQ(c.listed(), 10u);
  EXPECT_FALSE(c.undecodable());
  EXPECT_EQ(c.encrypted(), 1u);
  EXPECT_FALSE(c.empty());
  EXPECT_EQ(Placed(c), (std::vector<std::string>{"B.TXT", "A.TXT", "EMPTY.TXT"}));
  EXPECT_EQ(c.members()[1].locator, 2u);
  auto named = [](std::string_view want) {
    return [want](std::string_view n) { return n == want; };
  };
  EXPECT_EQ(c.PassedOver(named("B.TXT")), "the matching member is encrypted");
  EXPECT_EQ(c.PassedOver(named("HUGE.TXT")), "larger than the size limit");
  EXPECT_EQ(c.PassedOver(named("A.TXT")), "the member's method is not decoded (PPMd)");
  EXPECT_EQ(c.PassedOver(named("EMPTY.TXT")), "");
  EXPECT_TRUE(a.decoded.empty());
}

// Only the names a search may ask for take memory; the rest still count for what the
// archive holds.
TEST(CatalogTest, KeepsOnlyTheNamesItIsToldASearchMayAskFor) {
  test::FakeArchive a;
  a.Add("README.TXT", "r");
  a.Add("PROG.EXE", "MZ").member.decodable = false;
  a.Add("DATA.BIN", "d");
  auto txt = [](std::string_view n) { return n.ends_with(".TXT"); };
  MemberCatalog c = a.List(1000, txt);
  EXPECT_EQ(c.listed(), 3u);
  EXPECT_TRUE(c.undecodable());  // a tool would still have to read it
  EXPECT_EQ(Placed(c), std::vector<std::string>{"README.TXT"});
  c.DropUndecodable();
  EXPECT_FALSE(c.empty());

  test::FakeArchive b;
  b.Add("DATA.BIN", "d");
  MemberCatalog none = b.List(1000, txt);
  EXPECT_FALSE(none.empty());  // a flat extraction would place a file, though none is asked
  EXPECT_TRUE(Placed(none).empty());
}

// The exception for first-wins names: of a group, the member in the top folder is placed,
// then the least deep, then the first; the others wait in that order, and the rest of the
// archive keeps the flat rule and the archive's order.
TEST(CatalogTest, AFirstWinsGroupPlacesItsLeastDeepMemberAndKeepsTheOthersWaiting) {
  test::FakeArchive a;
  a.Add("FILE_ID.DIZ", "two deep").member.name = "A/B/FILE_ID.DIZ";
  a.Add("README.TXT", "r");
  a.Add("file_id.diz", "top").member.name = "file_id.diz";
  a.Add("FILE_ID.DIZ", "one deep").member.name = "C\\FILE_ID.DIZ";
  a.Add("FILE_ID.DIZ", "also top").member.name = "/FILE_ID.DIZ";
  a.Add("README.TXT", "later");
  auto group = [](std::string_view n) { return n == "FILE_ID.DIZ" || n == "file_id.diz" ? 0 : -1; };
  MemberCatalog c = a.List(1000, nullptr, group);
  EXPECT_EQ(Placed(c), (std::vector<std::string>{"file_id.diz", "README.TXT"}));
  EXPECT_EQ(c.members()[0].locator, 2u);
  std::vector<std::uint64_t> promoted;
  while (std::optional<std::size_t> next = c.PromoteNext("FILE_ID.DIZ")) {
    promoted.push_back(c.members()[*next].locator);
  }
  EXPECT_EQ(promoted, (std::vector<std::uint64_t>{4, 3, 0}));
  EXPECT_EQ(c.PromoteNext("README.TXT"), std::nullopt);
  EXPECT_TRUE(a.decoded.empty());
}

// A method only the kind's tool decodes, for now: the archive goes to the tool.
TEST(CatalogTest, UndecodableMembersAreMarkedAndCanBeDropped) {
  test::FakeArchive a;
  a.Add("ODD.TXT", "x").member.decodable = false;
  MemberCatalog c = a.List();
  EXPECT_TRUE(c.undecodable());
  c.DropUndecodable();
  EXPECT_TRUE(c.empty());
}

// An archive held in memory (one inside another) is listed and decoded as a file is, its
// bytes kept alive by the catalog alone once the one who had them lets go.
TEST(CatalogTest, ReadsAnArchiveHeldInMemory) {
  auto bytes = std::make_shared<std::string>(fixtures::Build(
      fixtures::Format::kZip, {{.name = "DOCS/README.TXT", .data = "read me"}, {.name = "A.EXE"}}));
  std::string_view view = *bytes;
  std::optional<MemberCatalog> c;
  c.emplace(ZipReader(), KeptArchive(ArchiveBytes(view), std::move(bytes)), 1000);
  MemberCatalog moved = std::move(*c);
  c.reset();
  EXPECT_EQ(moved.status(), ListStatus::kRead);
  ASSERT_EQ(Placed(moved), (std::vector<std::string>{"README.TXT", "A.EXE"}));
  std::string out;
  EXPECT_EQ(moved.Decode(moved.members()[0],
                         [&](std::string_view b) {
                           out.append(b);
                           return true;
                         }),
            DecodeStatus::kOk);
  EXPECT_EQ(out, "read me");
}

}  // namespace
}  // namespace vz
