// Each built-in command on a scratch directory, with the effects the run relies on.
#include "dos/interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "os/fatal.h"
#include "support/fixtures.h"
#include "support/scratch.h"
#include "tools/extractors.h"

namespace vz {
namespace {

class InterpreterTest : public testing::Test {
 protected:
  void SetUp() override {
    out_fd_ = open((io_ / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    console_ = std::make_unique<vz::Console>(out_fd_);
    shell_ = std::make_unique<Interpreter>(*console_, nullptr, [] { return false; });
    dir_.MakeDir("WORK");
    in_work_.emplace(dir_ / "WORK");
    FileId id;
    ASSERT_TRUE(StatId(".", &id));
    shell_->SetWorkDirectory(id);
  }
  void TearDown() override { close(out_fd_); }
  bool Run(std::string_view line) { return shell_->RunCommand(line); }
  std::string Shown() const { return io_.Read("console"); }
  std::string Work(std::string_view name) const { return dir_.Read("WORK/" + std::string(name)); }
  void PutWork(std::string_view name, std::string_view bytes) {
    dir_.Write("WORK/" + std::string(name), bytes);
  }

  test::ScratchDir dir_, io_;
  std::optional<test::InDirectory> in_work_;  // made once WORK exists
  int out_fd_ = -1;
  std::unique_ptr<vz::Console> console_;
  std::unique_ptr<Interpreter> shell_;
};

TEST_F(InterpreterTest, CopyIsByteForByteAndJoinsWildcardMatchesInNameOrder) {
  PutWork("b.doc", std::string("second\0\x1a", 8));
  PutWork("A.DOC", "first ");
  PutWork("c.txt", "other");
  EXPECT_TRUE(Run("COPY C.TXT $VUKDESC >NUL"));
  EXPECT_EQ(Work("$VUKDESC"), "other");
  EXPECT_TRUE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_EQ(Work("$VUKDESC"), std::string("first second\0\x1a", 14));
  EXPECT_EQ(Shown(), "");
}

// Tests in a row share one reading of the directory, and every other command makes the
// next test read it again: the copy finds its destination under the case it has, and a
// deletion is seen.
TEST_F(InterpreterTest, TestsInARowShareAReadingThatCommandsRenew) {
  PutWork("a.txt", "the text");
  PutWork("$vukdesc", "old");
  EXPECT_FALSE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_TRUE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_EQ(Work("$vukdesc"), "the text");
  EXPECT_TRUE(Run("IF EXIST *.TXT COPY *.TXT NEW.DOC >NUL"));  // the copy joins the reading
  EXPECT_TRUE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_TRUE(Run("DELF *.TXT"));
  EXPECT_FALSE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_EQ(dir_.List("WORK"), (std::vector<std::string>{"$vukdesc", "NEW.DOC"}));
}

TEST_F(InterpreterTest, CopyNeverFollowsALinkNorTakesADirectory) {
  dir_.Write("secret", "private key");
  ASSERT_EQ(symlink((dir_ / "secret").c_str(), "README.TXT"), 0);
  mkdir("NOTES.TXT", 0700);
  ASSERT_EQ(mkfifo("PIPE.NFO", 0600), 0);  // opening it to read would wait for a writer
  EXPECT_FALSE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_FALSE(Run("COPY README.TXT $VUKDESC >NUL"));
  EXPECT_FALSE(Run("IF EXIST PIPE.NFO COPY PIPE.NFO $VUKDESC >NUL"));
  EXPECT_FALSE(Run("COPY PIPE.NFO $VUKDESC >NUL"));
  EXPECT_FALSE(dir_.Exists("WORK/$VUKDESC"));
}

TEST_F(InterpreterTest, CopyOntoItselfAndOverAnExistingFileKeepsItsBits) {
  dir_.Write("LIST", "old");
  dir_.Write("LIST.TMP", "new");
  chmod((dir_ / "LIST").c_str(), 0640);
  ASSERT_TRUE(Run("CD .."));
  EXPECT_TRUE(Run("COPY list list >NUL"));
  EXPECT_EQ(dir_.Read("LIST"), "old");
  EXPECT_TRUE(Run("COPY LIST.TMP LIST >NUL"));
  EXPECT_EQ(dir_.Read("LIST"), "new");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "LIST").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"LIST", "LIST.TMP", "WORK"}));
}

TEST_F(InterpreterTest, MessagesAppearOnlyWithoutTheNulSuffix) {
  EXPECT_FALSE(Run("COPY NOSUCH $VUKDESC >NUL"));
  EXPECT_EQ(Shown(), "");
  EXPECT_FALSE(Run("COPY NOSUCH $VUKDESC"));
  EXPECT_FALSE(Run("CD NOWHERE"));
  EXPECT_FALSE(Run("FORMAT C:"));
  EXPECT_EQ(Shown(), "File not found\r\nInvalid directory\r\nBad command or file name\r\n");
}

TEST_F(InterpreterTest, DelfEmptiesOnlyTheWorkDirectoryAndNeverFollowsLinks) {
  dir_.Write("outside.txt", "keep");
  PutWork("A.TXT", "a");
  PutWork("$VUKDESC", "d");
  ASSERT_EQ(symlink((dir_ / "outside.txt").c_str(), "LINK"), 0);
  mkdir("SUB", 0700);
  EXPECT_TRUE(Run("DELF *.*"));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{"SUB"});
  EXPECT_EQ(dir_.Read("outside.txt"), "keep");
  ASSERT_TRUE(Run("CD .."));
  EXPECT_FALSE(Run("DELF *.*"));
  EXPECT_TRUE(dir_.Exists("outside.txt"));
  EXPECT_TRUE(Run("DELF OUTSIDE.TXT"));
  EXPECT_FALSE(dir_.Exists("outside.txt"));
  EXPECT_TRUE(Run("DELF WORK\\*.*"));
}

TEST_F(InterpreterTest, DirectoryCommands) {
  EXPECT_TRUE(Run("MD $VUKWDIR >NUL"));
  EXPECT_FALSE(Run("MD $VUKWDIR >NUL"));
  EXPECT_TRUE(Run("CD $vukwdir >NUL"));
  EXPECT_EQ(CurrentDirectory(), dir_ / "WORK/$VUKWDIR");
  EXPECT_TRUE(Run("CD .."));
  EXPECT_TRUE(Run("RD $VUKWDIR >NUL"));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
}

TEST_F(InterpreterTest, ALineLongerThan124CharactersIsFatal) {
  EXPECT_FALSE(Run("COPY " + std::string(119, 'X')));
  try {
    Run("COPY " + std::string(120, 'X'));
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.wording, "Illegal function call");
  }
}

// The member a search copies to a file is decoded straight into that file, and its own name
// is made only when a later line could tell: every line after sees the work directory as
// the same lines see it after the member was first placed under its own name and copied.
TEST(InterpreterMembersTest, AMemberCopiedStraightLooksPlacedToEveryLineAfter) {
  const std::string zip = *ArchiverPrefix("ZIP");
  const std::string copy = "IF EXIST READ*.* COPY READ*.* $VUKDESC >NUL";
  struct Case {
    std::string what;
    std::vector<std::string> after;
  } cases[] = {
      {"copied by its name", {"IF EXIST README.TXT COPY README.TXT TWO >NUL", "COPY readme.txt 3"}},
      {"a wildcard delete", {"DELF *.*", copy}},
      {"its name deleted", {"DELF readme.txt", "IF EXIST README.TXT COPY README.TXT X >NUL"}},
      {"copied with others", {"IF EXIST *.* COPY *.* ALL >NUL"}},
      {"copied straight again", {copy, "IF EXIST *.TXT COPY *.TXT X >NUL"}},
      {"a copy onto its name", {"COPY $VUKDESC readme.txt >NUL", "COPY *.TXT X >NUL"}},
      {"the next extraction", {zip + "..\\B.ZIP >NUL", "IF EXIST *.* COPY *.* ALL >NUL"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen[2];
    for (int placed_first : {0, 1}) {
      test::ScratchDir dir;
      dir.Write("A.ZIP", fixtures::Build(fixtures::Format::kZip,
                                         {{"README.TXT", "read me"}, {"OTHER.DOC", "doc"}}));
      dir.Write("B.ZIP", fixtures::Build(fixtures::Format::kZip, {{"NEW.TXT", "new"}}));
      dir.MakeDir("WORK");
      test::InDirectory in_work(dir / "WORK");
      Console console(-1, -1);
      Extractors extractors([](std::string_view) {});
      Interpreter shell(console, &extractors, [] { return false; });
      FileId id;
      ASSERT_TRUE(StatId(".", &id));
      shell.SetWorkDirectory(id);
      ASSERT_TRUE(shell.RunCommand("DELF *.*"));
      ASSERT_TRUE(shell.RunCommand(zip + "..\\A.ZIP >NUL"));
      // A test that brings the member under its own name before the copy takes it.
      ASSERT_TRUE(shell.RunCommand(placed_first ? "IF EXIST READ*.* " + copy : copy));
      EXPECT_EQ(shell.CopiedName(), "README.TXT");
      EXPECT_EQ(dir.Read("WORK/$VUKDESC"), "read me");
      EXPECT_EQ(dir.Exists("WORK/README.TXT"), placed_first == 1);
      for (const std::string& line : c.after) {
        std::string said = line + (shell.RunCommand(line) ? ": done" : ": not done");
        seen[placed_first].push_back(said + (shell.KnownAbsent("readme.txt") ? ", absent" : ""));
      }
      // What a copy of everything finds, and so what the folder then holds.
      shell.RunCommand("IF EXIST *.* COPY *.* EVERY >NUL");
      for (const std::string& name : dir.List("WORK")) {
        bool folder = std::filesystem::is_directory(dir / ("WORK/" + name));
        seen[placed_first].push_back(name + "=" + (folder ? "<folder>" : dir.Read("WORK/" + name)));
      }
    }
    EXPECT_EQ(seen[0], seen[1]) << c.what;
  }
}

// The archive table is the one source of the archivers' command words: each kind's prefix
// reads back as an extraction of that very kind.
TEST(ArchiverTableTest, EveryPrefixParsesToItsKind) {
  for (const ArchiveKind& kind : ArchiverTable()) {
    std::optional<std::string> prefix = ArchiverPrefix(kind.extension);
    ASSERT_TRUE(prefix) << kind.extension;
    std::string archive = "..\\DL\\A." + std::string(kind.extension);
    std::string line = *prefix + archive;
    std::optional<ParsedCommand> parsed = ParseCommand(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->archive, &kind) << line;
    EXPECT_EQ(parsed->arg, archive);
  }
  EXPECT_FALSE(ArchiverPrefix("zip"));
  EXPECT_FALSE(ArchiverPrefix("UNP"));
}

}  // namespace
}  // namespace vz
