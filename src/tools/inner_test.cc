// An archive inside an archive is known by its first bytes and taken only when its reader
// lists a member: each kind, a self-extracting ZIP and LZH, a CP/M library stored and
// squeezed, and bytes that only look like one.
#include "tools/inner.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixtures.h"
#include "support/library.h"

namespace vz {
namespace {

using fixtures::Format;

// The members an inner archive's catalog holds, with their bytes.
std::vector<std::pair<std::string, std::string>> Inner(const std::string& bytes) {
  auto held = std::make_shared<std::string>(bytes);
  std::optional<MemberCatalog> c =
      ListInner(KeptArchive(ArchiveBytes(*held), held), 1 << 20, nullptr, nullptr);
  std::vector<std::pair<std::string, std::string>> got;
  if (!c) return got;
  for (const ArchiveMember& m : c->members()) {
    std::string out;
    DecodeStatus s = c->Decode(m, [&](std::string_view b) {
      out.append(b);
      return true;
    });
    got.emplace_back(m.placed, s == DecodeStatus::kOk ? out : "(damaged)");
  }
  return got;
}

TEST(InnerArchive, KnownByItsFirstBytesAndReadByItsReader) {
  const std::string program("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16);
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string bytes;
    Files files;
  } cases[] = {
      {"ZIP", fixtures::Build(Format::kZip, {{"A.TXT", "zip"}}), {{"A.TXT", "zip"}}},
      {"ARJ", fixtures::Build(Format::kArj, {{"A.TXT", "arj"}}), {{"A.TXT", "arj"}}},
      {"LZH", fixtures::Build(Format::kLzh, {{"A.TXT", "lzh"}}), {{"a.txt", "lzh"}}},
      {"ARC", fixtures::Build(Format::kArc, {{"A.TXT", "arc"}}), {{"A.TXT", "arc"}}},
      {"PAK", fixtures::Build(Format::kPak, {{"A.TXT", "pak"}}), {{"A.TXT", "pak"}}},
      {"HYP", fixtures::Build(Format::kHyp, {{"A.TXT", "hyp"}}), {{"A.TXT", "hyp"}}},
      {"ZOO", fixtures::Build(Format::kZoo, {{"A.TXT", "zoo"}}), {{"A.TXT", "zoo"}}},
      {"a ZIP after a program",
       program + std::string(100, '\0') + fixtures::Build(Format::kZip, {{"A.TXT", "sfx"}}),
       {{"A.TXT", "sfx"}}},
      {"an LZH after a program",
       program + std::string(100, '\0') + fixtures::Build(Format::kLzh, {{"A.TXT", "sfx"}}),
       {{"a.txt", "sfx"}}},
      {"a library, stored", test::Library({{"README  TXT", "stored"}}), {{"README.TXT", "stored"}}},
      {"a library, squeezed",
       test::Library({{"ABA     TQT", test::kSqueezedAba}}),
       {{"ABA.TXT", "ABA"}}},
      {"a program alone", program + std::string(1000, 'x'), {}},
      {"a signature and nothing after it", std::string("PK\3\4", 4), {}},
      {"a text", "Just a text", {}},
  };
  for (const Case& c : cases) {
    auto head = [&](std::size_t n) { return c.bytes.substr(0, n); };
    EXPECT_TRUE(c.files.empty() || MayBeArchive(head)) << c.what;
    EXPECT_EQ(Inner(c.bytes), c.files) << c.what;
  }
  auto text = [](std::size_t n) { return std::string("Just a text").substr(0, n); };
  EXPECT_FALSE(MayBeArchive(text));
  // A program with no archive's signature in its first 64 KB is not decoded whole.
  std::string big = program + std::string(70000, 'x') + "PK\3\4";
  EXPECT_FALSE(MayBeArchive([&](std::size_t n) { return big.substr(0, n); }));
}

}  // namespace
}  // namespace vz
