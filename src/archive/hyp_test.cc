// The HYP reader on the real files, on small hand-made hostile members and on the real
// compressed member made hostile.
#include "archive/hyp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "decode/decode_io.h"
#include "support/le_bytes.h"
#include "support/oracle.h"
#include "support/pak_streams.h"
#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

// One member as the format lays it out; `sizes` and `sum` default to the honest values.
std::string Member(const std::string& name, const std::string& data, char attribute = 0x20,
                   std::optional<std::uint32_t> size = {}, std::optional<std::uint32_t> sum = {}) {
  std::uint32_t n = size.value_or(static_cast<std::uint32_t>(data.size()));
  return std::string("\x1AST\x25", 4) + test::Le32Bytes(n) + test::Le32Bytes(n) +
         std::string(4, '\0') + test::Le32Bytes(sum.value_or(HypChecksum(0, data))) + attribute +
         static_cast<char>(name.size()) + name + data;
}

// What our reader takes out of `bytes`: placed name -> content of each member that decodes.
std::map<std::string, std::string> Read(const std::string& bytes, ListStatus* status = nullptr) {
  test::ScratchDir dir;
  dir.Write("a.hyp", bytes);
  test::ReaderOutput out = test::ReadWithReader(HypReader(), dir / "a.hyp");
  if (status != nullptr) *status = out.status;
  return out.files;
}

TEST(Hyp, RealFiles) {
  fs::path corpus = fs::path(VZ_CORPUS_DIR);
  if (!fs::exists(corpus / "hyp")) GTEST_SKIP() << "no corpus at " << corpus;
  // B is compressed between two stored members.
  test::ReaderOutput stored = test::ReadWithReader(HypReader(), corpus / "hyp/unarcrs_stored.hyp");
  EXPECT_EQ(stored.status, ListStatus::kRead);
  EXPECT_EQ(stored.members.size(), 3u);
  EXPECT_EQ(stored.files, (std::map<std::string, std::string>{
                              {"A", "a\r\n"}, {"B", "aaaaaaaaaaaa\r\n"}, {"C", "aa\r\n"}}));
  // The licence text, which the corpus's PAK files hold too, with its CRC-16.
  test::ReaderOutput license =
      test::ReadWithReader(HypReader(), corpus / "hyp/unarcrs_license.hyp");
  EXPECT_EQ(license.status, ListStatus::kRead);
  ASSERT_EQ(license.files.count("LICENSE"), 1u);
  std::vector<test::CorpusMember> pak = test::CorpusPakMembers(10);
  ASSERT_FALSE(pak.empty());
  EXPECT_EQ(license.files["LICENSE"].size(), pak.back().member.size);
  EXPECT_EQ(Crc16Arc(license.files["LICENSE"]), pak.back().member.crc);
  test::ReaderOutput negative =
      test::ReadWithReader(HypReader(), corpus / "negative/softpan_(y)soft.hyp");
  EXPECT_EQ(negative.status, ListStatus::kNotThisKind);
  EXPECT_TRUE(negative.files.empty());
}

TEST(Hyp, HostileMembersWriteNothingOutsideAndNothingWrong) {
  std::string good = Member("GOOD.TXT", "good\r\n");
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
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes), c.expected) << c.what;
}

// The corpus's compressed member B (whose text is "aaaaaaaaaaaa\r\n") made into others: a
// member that fails its checksum is absent, one of a version the decoder does not know is
// listed as undecodable, and the members around either are read.
TEST(Hyp, CompressedMembersAreCheckedAndOtherVersionsListedUndecodable) {
  fs::path path = fs::path(VZ_CORPUS_DIR) / "hyp/unarcrs_stored.hyp";
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus at " << path;
  std::string file = test::ReadFile(path);
  std::size_t at = file.find("\x1AHP");
  ASSERT_NE(at, std::string::npos);
  const std::string b = file.substr(at, 22 + 1 + 10);  // header, the name "B", 10 bytes
  ASSERT_EQ(b.substr(22), std::string("B") + b.substr(23));
  auto with = [&](std::size_t offset, char byte) {
    std::string m = b;
    m[offset] = byte;
    return m;
  };
  std::string good = Member("GOOD.TXT", "good\r\n");
  const std::map<std::string, std::string> only_good = {{"GOOD.TXT", "good\r\n"}};
  struct Case {
    std::string what;
    std::string bytes;
    std::map<std::string, std::string> expected;
    bool decodable = true;
  } cases[] = {
      {"as it is", good + b, {{"GOOD.TXT", "good\r\n"}, {"B", "aaaaaaaaaaaa\r\n"}}},
      {"wrong checksum", good + with(16, static_cast<char>(b[16] ^ 1)), only_good},
      {"a data byte changed", with(30, static_cast<char>(b[30] ^ 0x40)) + good, only_good},
      {"a larger original size", with(8, 15) + good, only_good},
      {"version 1.0", good + with(3, 0x10), only_good, false},
      {"version 3.0", with(3, 0x30) + good, only_good, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.Write("a.hyp", c.bytes);
    test::ReaderOutput out = test::ReadWithReader(HypReader(), dir / "a.hyp");
    EXPECT_EQ(out.status, ListStatus::kRead);
    EXPECT_EQ(out.files, c.expected);
    ASSERT_EQ(out.members.size(), 2u);
    for (const ArchiveMember& m : out.members) {
      EXPECT_EQ(m.decodable, m.name == "GOOD.TXT" || c.decodable) << m.name;
    }
  }
}

}  // namespace
}  // namespace vz
