// Each built-in command on a scratch work directory, with the effects the run relies on:
// what the work directory holds is seen through the interpreter itself, and the folder on
// disk holds only what was there before and what passed the memory bound.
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
    dir_.MakeDir("WORK");
    in_work_.emplace(dir_ / "WORK");
  }
  void TearDown() override { close(out_fd_); }
  // Start-up's part: the folder is held, and what it holds now is the work directory's.
  void Hold(Extractors* extractors = nullptr, std::uint64_t bound = kWorkMemoryBytes) {
    shell_ = std::make_unique<Interpreter>(
        *console_, extractors, [] { return false; }, bound);
    start_ = Dir::Open(dir_.path());
    work_ = Dir::Open(".");
    shell_->SetWorkDirectory({start_, work_, "WORK", "WORK"});
  }
  bool Run(std::string_view line) { return shell_->RunCommand(line); }
  std::string Shown() const { return io_.Read("console"); }
  // The bytes of a file of the work directory, as a reader of it sees them; nullopt: none.
  std::optional<std::string> Work(std::string_view name) {
    InputFile file;
    if (!shell_->OpenFile(name, &file, false)) return std::nullopt;
    std::string bytes;
    for (std::string_view b = file.Available(); !b.empty(); b = file.Available()) {
      bytes += b;
      file.Advance(b.size());
    }
    return bytes;
  }
  void PutWork(std::string_view name, std::string_view bytes) {
    dir_.Write("WORK/" + std::string(name), bytes);
  }

  test::ScratchDir dir_, io_;
  std::optional<test::InDirectory> in_work_;  // made once WORK exists
  int out_fd_ = -1;
  std::unique_ptr<vz::Console> console_;
  std::unique_ptr<Interpreter> shell_;
  Dir start_, work_;  // held as a run holds them
};

TEST_F(InterpreterTest, CopyIsByteForByteAndJoinsWildcardMatchesInNameOrder) {
  PutWork("b.doc", std::string("second\0\x1a", 8));
  PutWork("A.DOC", "first ");
  PutWork("c.txt", "other");
  Hold();
  EXPECT_TRUE(Run("COPY C.TXT $VUKDESC >NUL"));
  EXPECT_EQ(Work("$VUKDESC"), "other");
  EXPECT_TRUE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_EQ(Work("$vukdesc"), std::string("first second\0\x1a", 14));
  EXPECT_EQ(Shown(), "");
  // The copies live in memory: the folder holds what it held.
  EXPECT_EQ(dir_.List("WORK"), (std::vector<std::string>{"A.DOC", "b.doc", "c.txt"}));
}

// A copy finds its destination under the case it has, a test sees each copy and deletion
// at once, and a deletion of a file the folder held removes it there.
TEST_F(InterpreterTest, EveryCommandSeesWhatTheOnesBeforeItDid) {
  PutWork("a.txt", "the text");
  PutWork("$vukdesc", "old");
  Hold();
  EXPECT_FALSE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_TRUE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_EQ(Work("$vukdesc"), "the text");
  EXPECT_EQ(Work("$VUKDESC"), "the text");
  EXPECT_TRUE(Run("IF EXIST *.TXT COPY *.TXT NEW.DOC >NUL"));
  EXPECT_TRUE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_TRUE(Run("DELF *.TXT"));
  EXPECT_FALSE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_EQ(Work("NEW.DOC"), "the text");
  EXPECT_TRUE(shell_->KnownAbsent("A.TXT"));
  EXPECT_FALSE(shell_->KnownAbsent("new.doc"));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
}

TEST_F(InterpreterTest, CopyNeverFollowsALinkNorTakesADirectory) {
  dir_.Write("secret", "private key");
  ASSERT_EQ(symlink((dir_ / "secret").c_str(), "README.TXT"), 0);
  mkdir("NOTES.TXT", 0700);
  ASSERT_EQ(mkfifo("PIPE.NFO", 0600), 0);  // opening it to read would wait for a writer
  Hold();
  EXPECT_FALSE(Run("IF EXIST *.TXT COPY *.TXT $VUKDESC >NUL"));
  EXPECT_FALSE(Run("COPY README.TXT $VUKDESC >NUL"));
  EXPECT_FALSE(Run("IF EXIST PIPE.NFO COPY PIPE.NFO $VUKDESC >NUL"));
  EXPECT_FALSE(Run("COPY PIPE.NFO $VUKDESC >NUL"));
  EXPECT_EQ(Work("README.TXT"), std::nullopt);
}

// A listed file is read where it is, never through a link, and only with one name.
TEST_F(InterpreterTest, AFileCopiedInFromOutsideIsReadThroughTheDescriptorItWasCheckedOn) {
  dir_.Write("FOO.UNP", "the upload");
  dir_.Write("secret", "private key");
  chmod((dir_ / "secret").c_str(), 0640);
  ASSERT_EQ(symlink((dir_ / "secret").c_str(), (dir_ / "LINK.UNP").c_str()), 0);
  ASSERT_EQ(link((dir_ / "secret").c_str(), (dir_ / "HARD.UNP").c_str()), 0);
  Hold();
  EXPECT_TRUE(Run("COPY ..\\FOO.UNP $VUKDESC >NUL"));
  EXPECT_EQ(Work("$VUKDESC"), "the upload");
  EXPECT_EQ(shell_->CopiedName(), "FOO.UNP");
  dir_.Write("FOO.UNP", "changed");
  EXPECT_FALSE(Run("COPY ..\\LINK.UNP $VUKDESC >NUL"));
  EXPECT_FALSE(Run("COPY ..\\HARD.UNP X >NUL"));
  EXPECT_EQ(shell_->WhyNotCopied(), kHardLinkedReason);
  EXPECT_EQ(Work("X"), std::nullopt);
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
}

TEST_F(InterpreterTest, CopyOntoItselfAndOverAnExistingFileKeepsItsBits) {
  dir_.Write("LIST", "old");
  dir_.Write("LIST.TMP", "new");
  chmod((dir_ / "LIST").c_str(), 0640);
  Hold();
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
  Hold();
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
  Hold();
  EXPECT_TRUE(Run("COPY A.TXT B.TXT >NUL"));
  EXPECT_TRUE(Run("DELF *.*"));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{"SUB"});
  EXPECT_EQ(Work("B.TXT"), std::nullopt);
  EXPECT_EQ(dir_.Read("outside.txt"), "keep");
  ASSERT_TRUE(Run("CD .."));
  EXPECT_FALSE(Run("DELF *.*"));
  EXPECT_TRUE(dir_.Exists("outside.txt"));
  EXPECT_TRUE(Run("DELF OUTSIDE.TXT"));
  EXPECT_FALSE(dir_.Exists("outside.txt"));
  EXPECT_TRUE(Run("DELF WORK\\*.*"));
}

// From the folder above, the work directory's name leads to the folder held, whatever that
// name leads to on disk by then.
TEST_F(InterpreterTest, TheWorkDirectoryIsReachedThroughTheFolderHeld) {
  PutWork("LEFT.TXT", "a killed run's");
  Hold();
  ASSERT_TRUE(Run("CD .."));
  ASSERT_EQ(rename((dir_ / "WORK").c_str(), (dir_ / "MOVED").c_str()), 0);
  dir_.MakeDir("WORK");
  dir_.Write("WORK/OTHER.TXT", "not ours");
  EXPECT_TRUE(Run("DELF WORK\\*.*"));
  EXPECT_EQ(dir_.List("MOVED"), std::vector<std::string>{});
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{"OTHER.TXT"});
  ASSERT_TRUE(Run("CD WORK"));
  EXPECT_EQ(CurrentDirectory(), dir_ / "MOVED");
}

// ".." from the work directory is the folder held above it, wherever the folder has been
// moved since; and the work directory is removed only while its name there leads to it.
TEST_F(InterpreterTest, TheFolderAboveIsHeldAndTheWorkDirectoryRemovedOnlyUnderItsOwnName) {
  Hold();
  dir_.MakeDir("ELSEWHERE");
  ASSERT_EQ(rename((dir_ / "WORK").c_str(), (dir_ / "ELSEWHERE/WORK").c_str()), 0);
  ASSERT_TRUE(Run("CD .."));
  EXPECT_EQ(CurrentDirectory(), dir_.path());
  ASSERT_EQ(rename((dir_ / "ELSEWHERE/WORK").c_str(), (dir_ / "MOVED").c_str()), 0);
  for (bool folder : {true, false}) {
    if (folder) {
      dir_.MakeDir("WORK");
    } else {
      ASSERT_EQ(symlink("MOVED", (dir_ / "WORK").c_str()), 0);
    }
    EXPECT_FALSE(Run("RD WORK >NUL")) << folder;
    EXPECT_TRUE(dir_.Exists("WORK")) << folder;
    EXPECT_TRUE(dir_.Exists("MOVED")) << folder;
    ASSERT_EQ(folder ? rmdir((dir_ / "WORK").c_str()) : unlink((dir_ / "WORK").c_str()), 0);
  }
  EXPECT_FALSE(Run("RD WORK >NUL"));
  ASSERT_EQ(rename((dir_ / "MOVED").c_str(), (dir_ / "WORK").c_str()), 0);
  EXPECT_TRUE(Run("RD WORK >NUL"));
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"ELSEWHERE"});
}

TEST_F(InterpreterTest, DirectoryCommands) {
  Hold();
  EXPECT_TRUE(Run("MD $VUKWDIR >NUL"));
  EXPECT_FALSE(Run("MD $VUKWDIR >NUL"));
  EXPECT_TRUE(Run("CD $vukwdir >NUL"));
  EXPECT_EQ(CurrentDirectory(), dir_ / "WORK/$VUKWDIR");
  EXPECT_TRUE(Run("CD .."));
  EXPECT_TRUE(Run("RD $VUKWDIR >NUL"));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
}

TEST_F(InterpreterTest, ALineLongerThan124CharactersIsFatal) {
  Hold();
  EXPECT_FALSE(Run("COPY " + std::string(119, 'X')));
  try {
    Run("COPY " + std::string(120, 'X'));
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.wording, "Illegal function call");
  }
}

// The members of an extraction wait under their names: a member is decoded only when a line
// reads it, once, and a copy gives its bytes a second name; nothing reaches the disk.
TEST_F(InterpreterTest, AMemberIsDecodedOnceAndOnlyWhenALineReadsIt) {
  const std::string zip = *ArchiverPrefix("ZIP");
  dir_.Write("A.ZIP", fixtures::Build(
                          fixtures::Format::kZip,
                          {{"README.TXT", "read me"}, {"OTHER.DOC", "doc"}, {"PROG.EXE", "MZ"}}));
  dir_.Write("B.ZIP", fixtures::Build(fixtures::Format::kZip, {{"NEW.TXT", "new"}}));
  Extractors extractors([](std::string_view) {});
  Hold(&extractors);
  ASSERT_TRUE(Run("DELF *.*"));
  ASSERT_TRUE(Run(zip + "..\\A.ZIP >NUL"));
  EXPECT_FALSE(shell_->KnownAbsent("readme.txt"));
  EXPECT_TRUE(Run("IF EXIST READ*.* COPY READ*.* $VUKDESC >NUL"));
  EXPECT_EQ(shell_->CopiedName(), "README.TXT");
  EXPECT_EQ(Work("$VUKDESC"), "read me");
  EXPECT_EQ(Work("readme.txt"), "read me");
  EXPECT_TRUE(Run("IF EXIST *.* COPY *.* ALL >NUL"));
  EXPECT_EQ(Work("ALL"), "read medocMZread me");
  EXPECT_TRUE(Run("DELF README.TXT"));
  EXPECT_EQ(Work("$VUKDESC"), "read me");
  ASSERT_TRUE(Run(zip + "..\\B.ZIP >NUL"));  // the members of A wait no more
  EXPECT_EQ(Work("OTHER.DOC"), "doc");       // read before: a file like any other
  EXPECT_EQ(Work("NEW.TXT"), "new");
  EXPECT_TRUE(Run("DELF *.*"));
  EXPECT_EQ(Work("NEW.TXT"), std::nullopt);
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
}

// A member a reader reads only the first bytes of keeps those alone, and is still decoded
// whole for its check: one damaged past them is absent.
TEST_F(InterpreterTest, AMemberKeptOnlyForItsFirstBytesIsStillCheckedWhole) {
  const std::string text = std::string(99990, 'd') + "the end\r\n";
  const std::vector<fixtures::Member> members = {{"FILE_ID.DIZ", text}, {"README.TXT", text}};
  std::string good = fixtures::Build(fixtures::Format::kZip, members);
  dir_.Write("GOOD.ZIP", good);
  // The first member's data starts after its local header and name.
  dir_.Write("BAD.ZIP", fixtures::CorruptAt(good, 30 + 11 + 90000));
  Extractors extractors([](std::string_view) {});
  Hold(&extractors);
  shell_->KeepPrefix(
      [](std::string_view name) -> std::uint64_t { return name == "FILE_ID.DIZ" ? 65536 : 0; });
  ASSERT_TRUE(Run(*ArchiverPrefix("ZIP") + "..\\GOOD.ZIP >NUL"));
  EXPECT_EQ(Work("FILE_ID.DIZ"), text.substr(0, 65536));
  EXPECT_EQ(Work("README.TXT"), text);
  ASSERT_TRUE(Run(*ArchiverPrefix("ZIP") + "..\\BAD.ZIP >NUL"));
  EXPECT_EQ(Work("FILE_ID.DIZ"), std::nullopt);
  EXPECT_EQ(Work("README.TXT"), text);
}

// Bytes beyond the memory bound are a file of the held folder with no name; a copy joins at
// most kMaxCopySources sources and keeps what it joined.
TEST_F(InterpreterTest, FilesBeyondTheMemoryBoundAndCopiesBeyondTheSourceBound) {
  std::vector<fixtures::Member> many;
  for (size_t i = 0; i <= kMaxCopySources; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05zu.TXT", i);
    many.push_back({name, "x"});
  }
  many.push_back({"BIG.DOC", std::string(5000, 'b')});
  dir_.Write("A.ZIP", fixtures::Build(fixtures::Format::kZip, many));
  Extractors extractors([](std::string_view) {});
  Hold(&extractors, 1000);
  ASSERT_TRUE(Run(*ArchiverPrefix("ZIP") + "..\\A.ZIP >NUL"));
  EXPECT_TRUE(Run("IF EXIST *.DOC COPY *.DOC $VUKDESC >NUL"));
  EXPECT_EQ(Work("$VUKDESC"), std::string(5000, 'b'));
  EXPECT_TRUE(Run("IF EXIST *.TXT COPY *.TXT ALL.TXT >NUL"));
  EXPECT_EQ(Work("ALL.TXT"), std::string(kMaxCopySources, 'x'));
  EXPECT_EQ(dir_.List("WORK"), std::vector<std::string>{});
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
    // Compares addresses: the parser must point to the table's own row, so the loop variable has
    // to stay a reference.
    EXPECT_EQ(parsed->archive, &kind) << line;
    EXPECT_EQ(parsed->arg, archive);
  }
  EXPECT_FALSE(ArchiverPrefix("zip"));
  EXPECT_FALSE(ArchiverPrefix("UNP"));
}

}  // namespace
}  // namespace vz
