// The fixture generator is only worth something if the real extractors read what it
// writes: each kind goes through its Debian tool here, and HYP, which has none, is held
// against the real files in the corpus.
#include "support/fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "decode/fields.h"

namespace vz::fixtures {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs a tool the way the adapters will: own session, no terminal, no input, no output.
// Returns its exit status, or -1 when it died by a signal.
int RunTool(const fs::path& cwd, const std::vector<std::string>& args, std::string* out = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out ? pipe_fds[1] : null_fd, 1);
    dup2(null_fd, 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string captured;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) captured.append(buffer, n);
  close(pipe_fds[0]);
  if (out) *out = captured;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Regular files below `dir`, by lower-cased base name (the tools differ in case and in
// whether they keep stored folders).
std::map<std::string, std::string> RegularFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[Lower(entry.path().filename().string())] = ReadAll(entry.path());
    }
  }
  return files;
}

Member File(std::string name, std::string data) {
  return {.name = std::move(name), .data = std::move(data)};
}

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

class FixturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "vz-fixtures-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    out_ = scratch_ / "out";
    fs::create_directory(out_);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = scratch_ / name;
    std::string err;
    EXPECT_TRUE(WriteFile(path.string(), bytes, &err)) << err;
    return path;
  }

  fs::path scratch_;
  fs::path out_;  // where the tools extract; the scratch folder around it must stay clean
};

struct RoundTrip {
  Format format;
  std::string first_name;            // ARC and PAK have room for no folder
  std::vector<std::string> command;  // the archive's path is appended
};

TEST_F(FixturesTest, RealExtractorsReadBackEveryByte) {
  const std::vector<RoundTrip> cases = {
      {Format::kZip, "DOCS/README.TXT", {"unzip", "-j", "-o", "-qq", "-P", "x"}},
      {Format::kArj, "DOCS/README.TXT", {"arj", "e", "-y", "-hy", "-+"}},
      {Format::kLzh, "DOCS/README.TXT", {"lhasa", "-xqi"}},
      {Format::kArc, "README.TXT", {"nomarch", "-U"}},
      {Format::kPak, "README.TXT", {"nomarch", "-U"}},
      {Format::kZoo, "DOCS/README.TXT", {"unar", "-q", "-f", "-D", "-o", out_.string()}},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.command[0]);
    fs::remove_all(out_);
    fs::create_directory(out_);
    const std::string text = "Hello\r\nthere\r\n\x1A";
    fs::path archive =
        Write("two.arc", Build(c.format, {File(c.first_name, text), File("DATA.BIN", AllBytes())}));
    std::vector<std::string> command = c.command;
    command.push_back(archive.string());
    int status = RunTool(out_, command);
    ASSERT_NE(status, 127) << c.command[0] << " is not installed (tools/packages.txt)";
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> expected = {{"readme.txt", text}, {"data.bin", AllBytes()}};
    EXPECT_EQ(RegularFiles(out_), expected);
  }
}

// Names that would reach outside the extraction folder are kept byte for byte, so the
// hostile archives test containment and not the generator's manners. Only listers run
// here: extracting these is for the contained adapters.
TEST_F(FixturesTest, HostileNamesAreStoredAsGiven) {
  const std::vector<std::string> names = {"../../evil.txt", "/abs/evil.txt", "..\\..\\evil.txt",
                                          "C:\\evil.txt"};
  struct Lister {
    Format format;
    std::string program;
    std::string flag;
    std::string before_names;  // what the lister prints ahead of the names
  };
  const std::vector<Lister> listers = {{Format::kZip, "unzip", "-Z1", ""},
                                       {Format::kZoo, "lsar", "-nr", "hostile: Zoo\n"}};
  for (const Lister& l : listers) {
    SCOPED_TRACE(l.program);
    std::vector<Member> members;
    for (const std::string& name : names) members.push_back(File(name, "x"));
    Write("hostile", Build(l.format, members));
    std::string listing;
    ASSERT_EQ(RunTool(scratch_, {l.program, l.flag, "hostile"}, &listing), 0);
    std::string expected = l.before_names;
    for (const std::string& name : names) expected += name + "\n";
    EXPECT_EQ(listing, expected);
  }
}

// arj writes outside its folder when the path cut sits at 0, so this one is only read
// back here, header by header, and goes through arj only inside the contained adapter.
TEST_F(FixturesTest, ArjCanCutThePathAtZero) {
  std::vector<Member> members = {{.name = "../../evil.txt", .data = "x", .name_offset = 0},
                                 {.name = "docs/plain.txt", .data = "y"}};
  std::string archive = Build(Format::kArj, members);
  struct Seen {
    std::string name;
    unsigned name_pos;
  };
  std::vector<Seen> seen;
  size_t at = 0;
  while (at + 4 <= archive.size()) {
    ASSERT_EQ(archive.substr(at, 2), "\x60\xEA");
    size_t size = LeField(archive, at + 2, 2);
    if (size == 0) break;
    std::string basic = archive.substr(at + 4, size);
    EXPECT_EQ(LeField(archive, at + 4 + size, 4), Crc32(basic));
    uint32_t packed = LeField(basic, 12, 4);
    seen.push_back({basic.c_str() + 30, static_cast<unsigned char>(basic[24])});
    at += 4 + size + 4 + 2 + (seen.size() > 1 ? packed : 0);
  }
  ASSERT_EQ(seen.size(), 3u);  // the main header, then the members
  EXPECT_EQ(seen[1].name, "../../evil.txt");
  EXPECT_EQ(seen[1].name_pos, 0u);
  EXPECT_EQ(seen[2].name, "docs/plain.txt");
  EXPECT_EQ(seen[2].name_pos, 5u);
}

TEST_F(FixturesTest, ZipSymlinkBecomesARealLink) {
  fs::path archive = Write(
      "link.zip", Build(Format::kZip, {{"SECRET.TXT", "", MemberType::kSymlink, "/etc/hostname"}}));
  RunTool(out_, {"unzip", "-j", "-o", "-qq", "-P", "x", archive.string()});
  EXPECT_TRUE(fs::is_symlink(out_ / "SECRET.TXT"));
  EXPECT_EQ(fs::read_symlink(out_ / "SECRET.TXT"), "/etc/hostname");
}

TEST_F(FixturesTest, ZipEncryptedMemberIsSkippedWithoutAPrompt) {
  Member secret{.name = "SECRET.TXT", .data = std::string(40, '\x5A'), .encrypted = true};
  fs::path archive = Write("locked.zip", Build(Format::kZip, {secret, File("PLAIN.TXT", "plain")}));
  EXPECT_NE(RunTool(out_, {"unzip", "-j", "-o", "-qq", "-P", "x", archive.string()}), 0);
  std::map<std::string, std::string> expected = {{"plain.txt", "plain"}};
  EXPECT_EQ(RegularFiles(out_), expected);
}

// Folders, links and names too long for level 0 take the level-2 header with its
// folder and file-name fields; lhasa without "i" shows that both arrive intact.
TEST_F(FixturesTest, LzhLevel2MembersReadBack) {
  const std::string long_path = std::string(120, 'a') + "/" + std::string(120, 'b');
  std::vector<Member> members = {
      {.name = "EMPTY", .type = MemberType::kDirectory},
      File(long_path, "deep"),
      {.name = "sub/LINK", .type = MemberType::kSymlink, .target = "/etc/hostname"},
  };
  fs::path archive = Write("special.lzh", Build(Format::kLzh, members));
  EXPECT_EQ(RunTool(out_, {"lhasa", "-xq", archive.string()}), 0);
  EXPECT_TRUE(fs::is_directory(out_ / "EMPTY"));
  EXPECT_EQ(ReadAll(out_ / long_path), "deep");
  ASSERT_TRUE(fs::is_symlink(out_ / "sub" / "LINK"));
  EXPECT_EQ(fs::read_symlink(out_ / "sub" / "LINK"), "/etc/hostname");
}

// lhasa is safe with these names, so it can show that they are stored as given: each
// lands inside the folder under some name, and nothing lands beside it.
TEST_F(FixturesTest, LzhHostileNamesStayReadable) {
  std::vector<Member> members = {File("../../evil1.txt", "1"), File("/abs/evil2.txt", "2"),
                                 File("..\\..\\evil3.txt", "3")};
  fs::path archive = Write("hostile.lzh", Build(Format::kLzh, members));
  std::string listing;
  ASSERT_EQ(RunTool(scratch_, {"lhasa", "-l", archive.string()}, &listing), 0);
  for (const char* name : {"evil1.txt", "evil2.txt", "evil3.txt"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << listing;
  }
  RunTool(out_, {"lhasa", "-xqi", archive.string()});
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(scratch_)) {
    beside.push_back(entry.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"hostile.lzh", "out"}));
}

struct HypMember {
  std::string header;  // the 22 fixed bytes and the name
  std::string data;
};

// Walks members the way our reader must: each one's length follows from its header.
std::vector<HypMember> SplitHyp(const std::string& bytes) {
  std::vector<HypMember> members;
  size_t at = 0;
  while (at + 22 <= bytes.size()) {
    size_t header = 22 + static_cast<unsigned char>(bytes[at + 21]);
    size_t packed = LeField(bytes, at + 4, 4);
    members.push_back({bytes.substr(at, header), bytes.substr(at + header, packed)});
    at += header + packed;
  }
  EXPECT_EQ(at, bytes.size()) << "members do not tile the file";
  return members;
}

// No tool reads HYP, so the two real files are the reference: ours must have the stored
// members' exact layout, and the checksum must agree with every real member, the
// compressed ones included, since it covers the bytes as stored.
TEST(FixturesHypTest, MatchesTheRealArchives) {
  const fs::path dir = fs::path(VZ_CORPUS_DIR) / "hyp";
  if (!fs::exists(dir))
    GTEST_SKIP() << "no corpus at " << dir << " (third-party data, not shipped)";
  const std::string stored = ReadAll(dir / "unarcrs_stored.hyp");
  std::vector<HypMember> real = SplitHyp(stored);
  ASSERT_EQ(real.size(), 3u);  // A stored, B compressed, C stored
  std::vector<HypMember> ours =
      SplitHyp(Build(Format::kHyp, {File("A", "a\r\n"), File("C", "aa\r\n")}));
  ASSERT_EQ(ours.size(), 2u);
  for (auto [mine, theirs] : {std::pair{ours[0], real[0]}, std::pair{ours[1], real[2]}}) {
    mine.header.replace(12, 4, 4, '\0');  // the time and date differ, nothing else may
    theirs.header.replace(12, 4, 4, '\0');
    EXPECT_EQ(mine.header, theirs.header);
    EXPECT_EQ(mine.data, theirs.data);
  }
  for (const std::string& bytes : {stored, ReadAll(dir / "unarcrs_license.hyp")}) {
    for (const HypMember& m : SplitHyp(bytes)) {
      EXPECT_EQ(HypChecksum(m.data), LeField(m.header, 16, 4)) << m.header.substr(22);
    }
  }
}

// A damaged fixture must really be damaged: the benign tools refuse it, so a CRC or
// length the generator got wrong would show up in the round trip above as well.
TEST_F(FixturesTest, DamagedArchivesAreRefused) {
  struct Tool {
    Format format;
    std::vector<std::string> command;
  };
  const std::vector<Tool> tools = {{Format::kZip, {"unzip", "-j", "-o", "-qq", "-P", "x"}},
                                   {Format::kLzh, {"lhasa", "-xqi"}},
                                   {Format::kArc, {"nomarch", "-U"}}};
  const std::string text = "some text to protect";
  for (const Tool& t : tools) {
    std::string good = Build(t.format, {File("README.TXT", text)});
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"truncated", Truncate(good, good.find(text) + 5)},
        {"corrupt data", CorruptAt(good, good.find(text) + 3)},
    };
    for (const auto& [what, bytes] : damaged) {
      SCOPED_TRACE(t.command[0] + " " + what);
      fs::remove_all(out_);
      fs::create_directory(out_);
      std::vector<std::string> command = t.command;
      command.push_back(Write("bad", bytes).string());
      EXPECT_NE(RunTool(out_, command), 0);
    }
  }
}

// A member the format cannot hold must stop the test that asked for it, not become a
// different, harmless archive that would make a hostile test pass for the wrong reason.
TEST(FixturesDeathTest, MembersAFormatCannotHoldAbort) {
  const std::vector<std::pair<Format, Member>> cases = {
      {Format::kArc, {.name = "LINK", .type = MemberType::kSymlink, .target = "/etc"}},
      {Format::kPak, File("THIRTEEN.CHARS", "")},
      {Format::kZip, {.name = "HARD", .type = MemberType::kHardlink, .target = "A"}},
      {Format::kZoo, {.name = "X", .data = "x", .encrypted = true}},
  };
  for (const auto& [format, member] : cases) {
    EXPECT_DEATH(Build(format, {member}), "cannot hold member \"" + member.name);
  }
}

// The demo and the benchmarks make their archives through the command.
TEST_F(FixturesTest, CommandBuildsFromFilesOnDisk) {
  Write("readme", "text\r\n");
  Write("data", AllBytes());
  ASSERT_EQ(RunTool(scratch_,
                    {VZ_FIXTURES, "ZIP", "made.zip", "DOCS/README.TXT=readme", "DATA.BIN=data"}),
            0);
  EXPECT_EQ(RunTool(out_, {"unzip", "-j", "-o", "-qq", "-P", "x", "../made.zip"}), 0);
  std::map<std::string, std::string> expected = {{"readme.txt", "text\r\n"},
                                                 {"data.bin", AllBytes()}};
  EXPECT_EQ(RegularFiles(out_), expected);

  const std::vector<std::pair<std::vector<std::string>, int>> misuses = {
      {{VZ_FIXTURES, "zip", "bad.zip"}, 2},
      {{VZ_FIXTURES, "tar", "bad.zip", "A=readme"}, 2},
      {{VZ_FIXTURES, "zip", "bad.zip", "A=missing"}, 1},
      {{VZ_FIXTURES, "zip", "bad.zip", "=readme"}, 1},
  };
  for (const auto& [args, status] : misuses) {
    EXPECT_EQ(RunTool(scratch_, args), status) << args[1] << " " << args.back();
  }
  EXPECT_FALSE(fs::exists(scratch_ / "bad.zip"));
}

}  // namespace
}  // namespace vz::fixtures
