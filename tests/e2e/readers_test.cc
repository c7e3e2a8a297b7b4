// Our readers against the Debian tools, run by run: a file area of every corpus archive is
// described by a default run and by a run with --tools, and each entry whose tool reads its
// archive whole must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/oracle.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::ScratchDir;

struct Area {
  std::string listing;
  std::map<std::string, std::string> origin;  // listed name -> corpus folder/file
  std::vector<std::string> exact;             // names whose tool reads the archive whole
};

// The Debian tools that read each corpus folder's archives in a run with --tools.
const std::map<std::string, std::vector<std::string>> kTools = {
    {"zip", {"unzip"}},
    {"arj", {"arj"}},
    {"lzh", {"lhasa", "unar"}},
    {"arc", {"nomarch"}},
    {"pak", {"nomarch", "unar"}},
    {"zoo", {"unar"}},
    {"hyp", {}},
};

std::string Extension(const std::string& folder, const std::string& file) {
  if (folder != "negative") return folder == "arc" && file.ends_with(".ARK") ? "ARC" : folder;
  return file.substr(file.rfind('.') + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every corpus archive under a DOS name that keeps its original initial (the patterns use
// it), as a blank entry of one listing.
Area MakeArea(const ScratchDir& dir) {
  Area area;
  std::map<std::string, test::TsvRow> matrix = test::ReadTsv(test::CorpusDir() + "/MATRIX.tsv");
  dir.MakeDir("DL");
  int n = 0;
  for (const auto& [folder, tools] : kTools) {
    for (const std::string& path : test::CorpusArchives(folder)) {
      std::string file = path.substr(path.rfind('/') + 1);
      std::string original =
          file.substr(file.find('_') == std::string::npos ? 0 : file.find('_') + 1);
      char initial = static_cast<char>(std::toupper(static_cast<unsigned char>(original[0])));
      std::string name =
          std::string(1, initial) + std::to_string(++n) + "." + Upper(Extension(folder, file));
      dir.Write("DL/" + name, test::ReadFile(path));
      area.listing += EntryLine(name) + "\r\n";
      area.origin[name] = folder + "/" + file;
      const test::TsvRow& row = matrix[file];
      bool whole = !tools.empty();
      for (const std::string& tool : tools) {
        if (row.count(tool) && row.at(tool) == "OK") break;
        if (&tool == &tools.back()) whole = false;
      }
      if (whole) area.exact.push_back(name);
    }
  }
  return area;
}

// The lines of a listing by entry: the entry's line and its continuation lines.
std::map<std::string, std::string> Entries(const std::string& listing) {
  std::map<std::string, std::string> entries;
  std::istringstream in(listing);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ') current = line.substr(0, line.find(' '));
    entries[current] += line + "\n";
  }
  return entries;
}

TEST(Readers, DescribeTheCorpusAsTheToolsDo) {
  if (test::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  ScratchDir ours, tools;
  Area area = MakeArea(ours);
  MakeArea(tools);
  ours.Write("DIR20", area.listing);
  tools.Write("DIR20", area.listing);
  test::RunResult a = RunBinary(ours.path(), {"-j", "1", "DIR20", "DL", "3"});
  test::RunResult b = RunBinary(tools.path(), {"--tools", "-j", "1", "DIR20", "DL", "3"});
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  std::map<std::string, std::string> mine = Entries(ours.Read("DIR20"));
  std::map<std::string, std::string> theirs = Entries(tools.Read("DIR20"));
  EXPECT_FALSE(area.exact.empty());
  for (const std::string& name : area.exact) {
    EXPECT_EQ(mine[name], theirs[name]) << name << " (" << area.origin[name] << ")";
  }
}

// The cases the differential runs found, made here: where a tool reads the members with
// good CRCs, so does our reader, and a run with --tools keeps every member that holds its CRC
// and the member order, so both runs describe each entry alike, and from the intact text.
TEST(Readers, TheProbesCasesDescribeAsTheToolsDo) {
  for (const char* tool : {"unzip", "lhasa", "unar"}) {
    if (!test::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  using fixtures::Format;
  auto text = [](const std::string& name) { return "the intact text of " + name; };
  // The directory records another size than the local header and the data.
  std::string sizes = fixtures::Build(Format::kZip, {{"README.TXT", text("SIZES.ZIP")}});
  sizes[sizes.find("PK\1\2") + 24] ^= 0x40;
  // A method id cut short in the first header: the tools go on to the next one.
  std::string cut =
      fixtures::Build(Format::kLzh, {{"FIRST.TXT", "x"}, {"README.TXT", text("CUT.LZH")}});
  cut[6] = ',';
  // unzip fails the archive as a whole for the member it cannot decrypt.
  std::string secret = fixtures::Build(
      Format::kZip, {{.name = "A.DAT", .data = std::string(40, '\x5a'), .encrypted = true},
                     {"README.TXT", text("SECRET.ZIP")}});
  std::string order = fixtures::Build(
      Format::kZoo, {{"README.TXT", "the top one"}, {"DOCS/README.TXT", text("ORDER.ZOO")}});
  const std::pair<std::string, std::string> cases[] = {
      {"SIZES.ZIP", sizes}, {"CUT.LZH", cut}, {"SECRET.ZIP", secret}, {"ORDER.ZOO", order}};
  ScratchDir ours, tools;
  std::string listing, described;
  for (const auto& [name, archive] : cases) {
    listing += EntryLine(name) + "\r\n";
    described += test::EntryHead(name) + text(name) + "\r\n";
  }
  for (const ScratchDir* dir : {&ours, &tools}) {
    dir->MakeDir("DL");
    for (const auto& [name, archive] : cases) dir->Write("DL/" + name, archive);
    dir->Write("DIR20", listing);
  }
  test::RunResult a = RunBinary(ours.path(), {"DIR20", "DL", "1"});
  test::RunResult b = RunBinary(tools.path(), {"--tools", "-v", "DIR20", "DL", "1"});
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(ours.Read("DIR20"), described);
  EXPECT_EQ(tools.Read("DIR20"), described) << b.err;
}

// Every method of the corpus is one our readers decode: without a single tool on PATH a
// default run writes the same listing and misses nothing.
TEST(Readers, ADefaultRunNeedsNoTool) {
  if (test::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  ScratchDir with, without;
  Area area = MakeArea(with);
  MakeArea(without);
  with.Write("DIR20", area.listing);
  without.Write("DIR20", area.listing);
  without.MakeDir("nothing");
  test::RunResult a = RunBinary(with.path(), {"DIR20", "DL", "3"});
  test::RunResult b =
      RunBinary(without.path(), {"DIR20", "DL", "3"}, {.env = {"PATH=" + without / "nothing"}});
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(b.err.find("is not installed"), std::string::npos) << b.err;
  EXPECT_EQ(with.Read("DIR20"), without.Read("DIR20"));
}

// The corpus's compressed HYP member (the licence text) describes its entry as the same text
// stored does: the stored text is taken from the corpus's stored ARC member of it.
TEST(Readers, ACompressedHypMemberDescribesAsItsTextStored) {
  if (test::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  std::string hyp = test::ReadFile(test::CorpusDir() + "/hyp/unarcrs_license.hyp");
  std::string arc = test::ReadFile(test::CorpusDir() + "/arc/unarcrs_store.arc");
  // HYP: the name's length at 21, the name from 22; ARC: method 2, the packed size at 15, the
  // data from 29.
  ASSERT_EQ(hyp.substr(21, 8), "\x07LICENSE");
  ASSERT_EQ(arc.substr(0, 2), "\x1A\x02");
  std::size_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(arc[15 + i]);
  hyp.replace(21, 8, "\x0BLICENSE.DOC");
  const std::string stored =
      fixtures::Build(fixtures::Format::kHyp, {{"LICENSE.DOC", arc.substr(29, size)}});
  for (const char* jobs : {"1", "8"}) {
    std::string listings[2];
    int n = 0;
    for (const std::string& archive : {hyp, stored}) {
      ScratchDir dir;
      dir.MakeDir("DL");
      dir.Write("DL/LIC.HYP", archive);
      dir.Write("DIR20", EntryLine("LIC.HYP") + "\r\n");
      test::RunResult r = RunBinary(dir.path(), {"-v", "-j", jobs, "DIR20", "DL", "3"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(r.err.starts_with("vuk-zeda: LIC.HYP: described from LICENSE.DOC\n")) << r.err;
      listings[n++] = dir.Read("DIR20");
    }
    EXPECT_EQ(listings[0], listings[1]) << "jobs " << jobs;
    EXPECT_NE(listings[0], EntryLine("LIC.HYP") + "\r\n");
  }
}

// The corpus PAK whose one crushed member once made a tool crash in about half the runs: in
// our readers it is described from its ANADISK.DOC in every run, whatever the jobs, among the
// corpus's other PAK files.
TEST(Readers, TheCrushedPakIsDescribedTheSameInEveryRun) {
  std::vector<std::string> paks = test::CorpusArchives("pak");
  auto it = std::find_if(paks.begin(), paks.end(),
                         [](const std::string& p) { return Upper(p).ends_with("ANADK201.PAK"); });
  if (it == paks.end()) GTEST_SKIP() << "no corpus";
  ScratchDir dir;
  dir.MakeDir("DL");
  std::string listing;
  int n = 0;
  for (const std::string& path : paks) {
    std::string name = path == *it ? "ANADK201.PAK" : "P" + std::to_string(++n) + ".PAK";
    dir.Write("DL/" + name, test::ReadFile(path));
    listing += EntryLine(name) + "\r\n";
  }
  const std::vector<std::vector<std::string>> settings = {{"-j", "1"}, {"-j", "8"}, {}};
  for (const std::vector<std::string>& jobs : settings) {
    for (int run = 0; run < 20; ++run) {
      dir.Write("DIR20", listing);
      std::vector<std::string> args = {"-v", "DIR20", "DL", "3"};
      args.insert(args.begin(), jobs.begin(), jobs.end());
      test::RunResult r = RunBinary(dir.path(), args);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      ASSERT_NE(r.err.find("vuk-zeda: ANADK201.PAK: described from ANADISK.DOC\n"),
                std::string::npos)
          << (jobs.empty() ? "default jobs" : jobs[1]) << ", run " << run + 1 << "\n"
          << r.err;
    }
  }
}

}  // namespace
}  // namespace vz
