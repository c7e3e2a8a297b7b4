// The patterns the program lives on ("*.*", "*.TXT", "READ*.*", "F*.MAN") against the names
// archives really bring, and the lister against every kind of directory entry.
#include "dos/wildcard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

TEST(WildcardTest, MatchesLikeDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"*.*", "$VUKDESC", true},  // no dot, still every name
      {"*.*", "A.TXT", true},
      {"*.*", ".profile", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".", false},
      {"*.*", "..", false},
      {"*.TXT", "readme.txt", true},
      {"*.TXT", "A.B.TXT", true},  // split at the last dot
      {"*.TXT", "A.TXT.BAK", false},
      {"*.TXT", "TXT", false},
      {"*.TXT", "notes.txt~", false},
      {"READ*.*", "readme.txt", true},
      {"READ*.*", "README", true},
      {"READ*.*", "READ", true},
      {"READ*.*", "REA.TXT", false},
      {"READ*.*", "XREADME.TXT", false},
      {"ZEDA*.*", "zeda.doc", true},
      {"ZEDA*.*", "$VUKDESC", false},
      {"F*.MAN", "FOO.MAN", true},
      {"F*.MAN", "f.man", true},
      {"F*.MAN", "FOO.MANX", false},
      {"F*.MAN", "FOO.MA", false},
      {"F*.MAN", "BAR.MAN", false},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", ".TXT", false},  // '?' is exactly one character
      {"?.TXT", "AB.TXT", false},
      {"A?C.*", "abc.x", true},
      {"A?C.*", "ac.x", false},
      {"*", "README", true},  // no dot in the pattern: the extension must be empty
      {"*", "README.TXT", false},
      {"*AB", "AAB", true},  // needs the star retried
      {"*AB", "ABA", false},
      {"*A*B.*", "xAyAzB.q", true},
      {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"README.TXT", "readme.txt", true},  // no wildcard: its own name, case aside
      {"README.TXT", "README.TX", false},
      {"FOO.", "FOO", false},
      {"\xC4.TXT", "\xE4.txt", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wildcard(c.pattern).Matches(c.name), c.expected)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(WildcardTest, HasWildcards) {
  EXPECT_TRUE(Wildcard("*.TXT").HasWildcards());
  EXPECT_TRUE(Wildcard("A?").HasWildcards());
  EXPECT_FALSE(Wildcard("README.TXT").HasWildcards());
}

// One name of every kind a work directory can hold after an extraction.
class ListMatchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.TXT", "b.txt", "$VUKDESC"}) dir_.Write(name, "x");
    fs::create_symlink("A.TXT", dir_ / "LINK.TXT");
    fs::create_symlink("/nonexistent", dir_ / "DANGLE.TXT");
    fs::create_directory_symlink("/", dir_ / "ROOT.TXT");
    dir_.MakeDir("DIR.TXT");
    ASSERT_EQ(mkfifo((dir_ / "FIFO.TXT").c_str(), 0600), 0);
  }

  test::ScratchDir dir_;
};

TEST_F(ListMatchesTest, RegularTakesNoLinkFifoOrDirectory) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ListMatches(dir_.path(), Wildcard("*.TXT"), EntryKind::kRegular),
            (V{"A.TXT", "b.txt"}));
  EXPECT_EQ(ListMatches(dir_.path(), Wildcard("*.*"), EntryKind::kRegular),
            (V{"$VUKDESC", "A.TXT", "b.txt"}));
  EXPECT_EQ(ListMatches(dir_.path(), Wildcard("link.txt"), EntryKind::kRegular), V{});
}

TEST_F(ListMatchesTest, RegularOrLinkAddsEveryLinkButNoDirectory) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ListMatches(dir_.path(), Wildcard("*.TXT"), EntryKind::kRegularOrLink),
            (V{"A.TXT", "DANGLE.TXT", "LINK.TXT", "ROOT.TXT", "b.txt"}));
}

TEST_F(ListMatchesTest, MissingDirectoryListsNothing) {
  EXPECT_TRUE(ListMatches(dir_ / "NOPE", Wildcard("*.*"), EntryKind::kRegularOrLink).empty());
}

}  // namespace
}  // namespace vz
