// Archives built to do harm, each described through the binary with the real extractors: the
// entry ends "Unsuccessful" (or is described from a plain member), the run goes on to the
// next entry, nothing is left outside the area, and nothing special is left inside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using fixtures::Format;
using fixtures::Member;
using fixtures::MemberType;
using test::EntryHead;
using test::EntryLine;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

// The archive as the first of two blank entries; the second, an UNP file, shows that the run
// went on. Returns the run; `listing` receives the new listing.
RunResult DescribeBoth(const ScratchDir& dir, const std::string& name, const std::string& archive,
                       std::string* listing, std::vector<std::string> env = {},
                       std::vector<std::string> args = {}) {
  dir.MakeDir("DL");
  dir.Write("DL/" + name, archive);
  dir.Write("DL/NEXT.UNP", "next text");
  dir.Write("DIR20", EntryLine(name) + "\r\n" + EntryLine("NEXT.UNP") + "\r\n");
  args.insert(args.end(), {"dir20", "dl", "1"});
  RunResult r = RunBinary(dir.path(), args, {.env = std::move(env)});
  *listing = dir.Read("DIR20");
  return r;
}

void ExpectUnsuccessfulAndGoesOn(const ScratchDir& dir, const std::string& name, const RunResult& r,
                                 const std::string& listing, const std::string& what) {
  EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find(name + std::string(14 - name.size(), ' ') +
                       "Extracting... Searching... Unsuccessful\r\n"),
            std::string::npos)
      << what << "\n"
      << r.out;
  EXPECT_EQ(listing, EntryLine(name) + "   \r\n" + EntryHead("NEXT.UNP") + "next text\r\n") << what;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL"})) << what;
}

struct Case {
  std::string what;
  std::string name;
  std::string archive;
};

// The tools write a FIFO or device member as an empty plain file, and an empty member is a
// match like any other: the entry gets empty lines, and nothing special exists anywhere.
TEST(HostileArchive, SpecialMembersArriveAsEmptyPlainFiles) {
  const Case cases[] = {
      {"FIFO member", "FIFO.ZIP",
       fixtures::Build(Format::kZip, {{"README.TXT", "", MemberType::kFifo}})},
      {"device member", "DEV.ZIP",
       fixtures::Build(Format::kZip, {{"README.TXT", "", MemberType::kCharDevice}})},
      {"LZH FIFO member", "FIFO.LZH",
       fixtures::Build(Format::kLzh, {{"README.TXT", "", MemberType::kFifo}})},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string listing;
    RunResult r = DescribeBoth(dir, c.name, c.archive, &listing);
    EXPECT_NE(r.out.find(c.name + std::string(14 - c.name.size(), ' ') +
                         "Extracting... Searching... Successful!\r\n"),
              std::string::npos)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(listing, EntryHead(c.name) + "\r\n" + EntryHead("NEXT.UNP") + "next text\r\n")
        << c.what;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DIR20", "DIR20.BAK", "DL"})) << c.what;
  }
}

TEST(HostileArchive, DamagedArchivesEndUnsuccessful) {
  const std::string good = fixtures::Build(Format::kZip, {{"README.TXT", "a fine readme"}});
  const Case cases[] = {
      {"truncated", "CUT.ZIP", fixtures::Truncate(good, good.size() / 2)},
      {"corrupt header", "BAD.ZIP", fixtures::CorruptAt(good, 0)},
      {"encrypted ARJ", "LOCK.ARJ",
       fixtures::Build(Format::kArj, {{"README.TXT", "garbage", {}, {}, true}})},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string listing;
    RunResult r = DescribeBoth(dir, c.name, c.archive, &listing);
    ExpectUnsuccessfulAndGoesOn(dir, c.name, r, listing, c.what);
  }
}

// A member whose data no longer matches its checksum: the tools say so but write it anyway,
// or not, and its damaged text must not become the description, by our readers or the tools.
TEST(HostileArchive, AMemberWithABadChecksumIsNotTaken) {
  const std::string text = "a readme whose bytes were damaged";
  for (auto [format, name] : {std::pair{Format::kZip, "CRC.ZIP"},
                              {Format::kLzh, "CRC.LZH"},
                              {Format::kArc, "CRC.ARC"},
                              {Format::kPak, "CRC.PAK"},
                              {Format::kArj, "CRC.ARJ"},
                              {Format::kZoo, "CRC.ZOO"}}) {
    std::string archive = fixtures::Build(format, {{"README.TXT", text}});
    archive = fixtures::CorruptAt(archive, archive.find(text) + 4);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--tools"}}) {
      ScratchDir dir;
      std::string listing;
      RunResult r = DescribeBoth(dir, name, archive, &listing, {}, args);
      ExpectUnsuccessfulAndGoesOn(dir, name, r, listing,
                                  std::string(name) + (args.empty() ? "" : " --tools"));
    }
  }
}

// 1 GB of zeros that bzip2 packs into about a kilobyte: the extractor is stopped at the file
// size limit, so the disk holds at most that much for a moment and the entry is unsuccessful.
TEST(HostileArchive, AZipBombIsStoppedAtTheSizeLimit) {
  ScratchDir make;
  test::WriteFile(make / "README.TXT", "");
  ASSERT_EQ(truncate((make / "README.TXT").c_str(), 1LL << 30), 0);
  std::string cmd = "cd '" + make.path() + "' && zip -q -Z bzip2 BOMB.ZIP README.TXT";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "zip with bzip2 is not installed";
  ScratchDir dir;
  std::string listing;
  RunResult r = DescribeBoth(dir, "BOMB.ZIP", make.Read("BOMB.ZIP"), &listing);
  ExpectUnsuccessfulAndGoesOn(dir, "BOMB.ZIP", r, listing, "zip bomb");
}

// A stand-in extractor that never ends: stopped at the time limit (here two seconds), the
// entry is unsuccessful and the run goes on.
TEST(HostileArchive, AnExtractorThatNeverEndsIsStopped) {
  ScratchDir bin;
  bin.Write("unzip", "#!/bin/sh\nexec sleep 100000\n");
  chmod((bin / "unzip").c_str(), 0755);
  const char* path = std::getenv("PATH");
  ScratchDir dir;
  std::string listing;
  RunResult r =
      DescribeBoth(dir, "HANG.ZIP", fixtures::Build(Format::kZip, {{"README.TXT", "text"}}),
                   &listing, {"PATH=" + bin.path() + ":" + (path ? path : "/usr/bin:/bin")},
                   {"--tools", "--tool-seconds=2", "-v"});
  ExpectUnsuccessfulAndGoesOn(dir, "HANG.ZIP", r, listing, "hanging extractor");
  EXPECT_TRUE(r.err.starts_with(
      "vuk-zeda: HANG.ZIP: unsuccessful: the tool unzip ran past --tool-seconds (2 s)\n"))
      << r.err;
}

}  // namespace
}  // namespace vz
