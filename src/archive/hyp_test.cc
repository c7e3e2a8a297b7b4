// The HYP reader on the real files and on small hand-made hostile members.
#include "archive/hyp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

// Keyed by bare entry name, so one comparison with a literal map checks names and contents
// together, and an unexpected extra file fails it too.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename()] = test::ReadFile(e.path());
  }
  return files;
}

// Least significant byte first, the order the reader decodes: 1000 (0x3E8) becomes E8 03 00 00.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// One member as the format lays it out; `sizes` and `sum` default to the honest values.
std::string Member(const std::string& name, const std::string& data, char attribute = 0x20,
                   std::optional<std::uint32_t> size = {}, std::optional<std::uint32_t> sum = {}) {
  // The override goes into both the packed and the original size, so the two still agree and it is
  // the check against the file's length that has to catch a false value.
  std::uint32_t n = size.value_or(static_cast<std::uint32_t>(data.size()));
  // Fields must land where ReadMember looks: sizes at 4 and 8, four bytes it ignores at 12,
  // checksum at 16, attribute at 20, name length at 21. That makes 22 bytes before the name.
  return std::string("\x1AST\x25", 4) + Le32(n) + Le32(n) + std::string(4, '\0') +
         Le32(sum.value_or(HypChecksum(0, data))) + attribute + static_cast<char>(name.size()) +
         name + data;
}

class HypTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshOut(); }

  // Each extraction is judged by what it alone wrote.
  void FreshOut() {
    fs::remove_all(root_ / "out");
    root_.MakeDir("out");
  }

  // `out` must already exist, since a folder that cannot be opened is the one failure ExtractHyp
  // returns; damaged members only show in the report and the files.
  HypReport Extract(const std::string& archive) {
    HypReport report;
    std::string err;
    FileStatus st;
    EXPECT_TRUE(ExtractHyp(OpenRegular(archive, &st), root_ / "out", &report, &err)) << err;
    return report;
  }
  HypReport ExtractBytes(const std::string& bytes) {
    root_.Write("a.hyp", bytes);
    return Extract(root_ / "a.hyp");
  }

  test::ScratchDir root_;
};

TEST_F(HypTest, RealFiles) {
  fs::path corpus = fs::path(VZ_CORPUS_DIR);
  if (!fs::exists(corpus / "hyp")) GTEST_SKIP() << "no corpus at " << corpus;
  HypReport stored = Extract((corpus / "hyp/unarcrs_stored.hyp").string());
  EXPECT_EQ(stored.written, 2);
  EXPECT_EQ(stored.compressed, 1);
  EXPECT_EQ(Files(root_ / "out"),
            (std::map<std::string, std::string>{{"A", "a\r\n"}, {"C", "aa\r\n"}}));
  // A and C from the first archive must go, or the emptiness checks below would see them.
  FreshOut();
  for (const char* name : {"hyp/unarcrs_license.hyp", "negative/softpan_(y)soft.hyp"}) {
    HypReport r = Extract((corpus / name).string());
    EXPECT_EQ(r.written, 0) << name;
    EXPECT_TRUE(Files(root_ / "out").empty()) << name;
  }
}

TEST_F(HypTest, HostileMembersWriteNothingOutsideAndNothingWrong) {
  std::string good = Member("GOOD.TXT", "good\r\n");
  // Where the walk can go on, GOOD.TXT comes last to prove that it does; where it must stop,
  // GOOD.TXT comes first. For HUGE the data would start at 26 and end far past the 27-byte file, a
  // sum done in 64 bits so that it cannot wrap.
  struct Case {
    std::string what;
    std::string bytes;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"path is cut to its last part",
       Member("..\\..\\EVIL.TXT", "x") + Member("/a/B", "b"),
       {{"EVIL.TXT", "x"}, {"B", "b"}}},
      {"dot names and folders are passed over",
       Member("..", "x") + Member("SUB\\.", "x") + Member("DIR", "", 0x10) + good,
       {{"GOOD.TXT", "good\r\n"}}},
      {"wrong checksum",
       Member("BAD.TXT", "bad", 0x20, {}, 1234) + good,
       {{"GOOD.TXT", "good\r\n"}}},
      {"data cut short", good + Member("CUT.TXT", "cut", 0x20, 1000), {{"GOOD.TXT", "good\r\n"}}},
      {"header cut short",
       good + Member("CUT.TXT", "cut").substr(0, 10),
       {{"GOOD.TXT", "good\r\n"}}},
      {"name cut short",
       good + Member("LONGNAME.TXT", "").substr(0, 25),
       {{"GOOD.TXT", "good\r\n"}}},
      {"huge size", Member("HUGE", "x", 0x20, 0xFFFFFFFF), {}},
      {"garbage after the members", good + "\x1AXY garbage", {{"GOOD.TXT", "good\r\n"}}},
  };
  for (const Case& c : cases) {
    FreshOut();
    ExtractBytes(c.bytes);
    EXPECT_EQ(Files(root_ / "out"), c.expected) << c.what;
    // A member that climbed one level out of `out` would land here and make the count 3.
    EXPECT_EQ(Files(root_.path()).size(), 2u) << c.what;  // a.hyp and out/, nothing beside them
  }
}

}  // namespace
}  // namespace vz
