// --diz end to end with the real extractors: the author's lines and their count in the new
// listing, the history they leave alone, and runs that must not change at all without a
// FILE_ID.DIZ or without the option: the sample area against its recorded run, the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/corpus.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using test::EntryHead;
using test::EntryLine;
using test::kContinuationHead;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

// A.ZIP holds a DIZ beside ZEDA.SDI, both ending in the dash by which the first character
// of C's README is judged; C.ZIP holds an empty DIZ and that README; B.LZH a lower-case
// DESC.SDI as lhasa writes names; D.UNP is a text itself.
class DizArea : public testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("DL");
    Put("A.ZIP", Format::kZip,
        {{"FILE_ID.DIZ", "\x1b[1;36mAstro Clock\x1b[0m 1.0\r\n\r\nSidereal time -\r\n\x1a"},
         {"ZEDA.SDI", "Zeda text -"}});
    Put("C.ZIP", Format::kZip, {{"file_id.diz", "\r\n  \r\n"}, {"README.TXT", "-see readme"}});
    Put("B.LZH", Format::kLzh, {{"desc.sdi", "Bee line"}, {"BEE.DOC", "bee doc"}});
    dir_.Write("DL/D.UNP", "FILE_ID.DIZ is no name here");
    listing_ = "Area\r\n";
    for (std::string name : {"A.ZIP", "C.ZIP", "B.LZH", "D.UNP"}) {
      listing_ += EntryLine(name) + "\r\n";
    }
    dir_.Write("DIR20", listing_);
  }
  void Put(const std::string& name, Format format, const std::vector<fixtures::Member>& members) {
    dir_.Write("DL/" + name, fixtures::Build(format, members));
  }
  std::string Run(std::vector<std::string> args) {
    dir_.Write("DIR20", listing_);
    RunResult r = RunBinary(dir_.path(), args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (std::string name : {"A.ZIP", "C.ZIP", "B.LZH"}) {
      EXPECT_NE(r.out.find(name + std::string(14 - name.size(), ' ') +
                           "Extracting... Searching... Successful!\r\n"),
                std::string::npos)
          << r.out;
    }
    return dir_.Read("DIR20");
  }
  static std::string Continued(int count) {
    std::string lines;
    for (int n = 0; n < count; ++n) lines += kContinuationHead + "\r\n";
    return lines;
  }

  ScratchDir dir_;
  std::string listing_;
};

TEST_F(DizArea, TheAuthorsLinesOnlyWithTheOption) {
  EXPECT_EQ(Run({"dir20", "dl", "3"}), "Area\r\n" + EntryHead("A.ZIP") + "Zeda text -\r\n" +
                                           Continued(2) + EntryHead("C.ZIP") + "see readme\r\n" +
                                           Continued(2) + EntryHead("B.LZH") + "bee doc\r\n" +
                                           Continued(2) + EntryHead("D.UNP") +
                                           "FILE_ID.DIZ is no name here\r\n" + Continued(2));
  // The DIZ lines as written, no empty line added; C's text is judged as the first text of
  // the run, since a DIZ text neither reads the history nor leaves anything in it.
  EXPECT_EQ(Run({"--diz", "dir20", "dl", "3"}),
            "Area\r\n" + EntryHead("A.ZIP") + "Astro Clock 1.0\r\n" + kContinuationHead + "\r\n" +
                kContinuationHead + "Sidereal time -\r\n" + EntryHead("C.ZIP") + "-see readme\r\n" +
                Continued(2) + EntryHead("B.LZH") + "Bee line\r\n" + EntryHead("D.UNP") +
                "FILE_ID.DIZ is no name here\r\n" + Continued(2));
}

// A FILE_ID.DIZ that is no text (a signature of the real one, say) is no author file: the
// turn passes to a deeper one, to DESC.SDI, then to the patterns. A Russian one in code page
// 866 is spelt in Latin letters.
TEST(DizTexts, AFileThatIsNoTextPassesTheTurnOn) {
  const std::string signature("\x89\x01\x33\x04\x00\x01\x08\x00\x06\x05\x02\x5a\x7f\x1e", 14);
  struct Case {
    std::vector<fixtures::Member> members;
    std::string notice, line;
  } cases[] = {
      {{{"FILE_ID.DIZ", signature}, {"DESC.SDI", "The real text"}, {"README.TXT", "readme"}},
       "described from DESC.SDI",
       "The real text"},
      {{{"FILE_ID.DIZ", signature}, {"README.TXT", "readme"}},
       "described from README.TXT",
       "readme"},
      {{{"FILE_ID.DIZ", "Zip \x01\x02\x03 tool"}, {"README.TXT", "readme"}},
       "described from README.TXT",
       "readme"},
      {{{"FILE_ID.DIZ", "\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0 \xa4\xab\xef BBS"}},
       "described from FILE_ID.DIZ",
       "Programma dlya BBS"},
      // Of several of one name the top folder's wins, then the least deep, then the first;
      // one that is no text passes the turn to the next of them.
      {{{"FILE_ID.DIZ", "Top"}, {"SIG/FILE_ID.DIZ", "Deep"}}, "described from FILE_ID.DIZ", "Top"},
      {{{"A/B/FILE_ID.DIZ", "Two deep"}, {"C/file_id.diz", "One deep"}},
       "described from file_id.diz",
       "One deep"},
      {{{"A/file_id.diz", "First"}, {"B/FILE_ID.DIZ", "Second"}},
       "described from file_id.diz",
       "First"},
      {{{"FILE_ID.DIZ", signature}, {"SIG/FILE_ID.DIZ", "Deeper"}, {"DESC.SDI", "sdi"}},
       "described from FILE_ID.DIZ",
       "Deeper"},
      {{{"FILE_ID.DIZ", signature}, {"SIG/FILE_ID.DIZ", signature}, {"X/DESC.SDI", "sdi"}},
       "described from DESC.SDI",
       "sdi"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.MakeDir("DL");
    dir.Write("DL/A.ZIP", fixtures::Build(Format::kZip, c.members));
    dir.Write("DIR20", EntryLine("A.ZIP") + "\r\n");
    RunResult r = RunBinary(dir.path(), {"--diz", "-v", "dir20", "dl", "1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.err.starts_with("vuk-zeda: A.ZIP: " + c.notice + "\n")) << c.notice << r.err;
    EXPECT_EQ(dir.Read("DIR20"), EntryHead("A.ZIP") + c.line + "\r\n") << c.notice;
  }
}

// The same run with and without the option and with --jobs, where no archive holds an author
// file: the listing, the console and the notices are byte for byte the same.
void ExpectSameRuns(const ScratchDir& dir, const std::vector<std::string>& words,
                    const std::string& listing) {
  std::vector<std::vector<std::string>> runs = {{}, {"--diz"}, {"-j", "1"}, {"--"}};
  RunResult first;
  std::string first_listing;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> args = runs[i];
    args.insert(args.end(), words.begin(), words.end());
    dir.Write("DIR20", listing);
    RunResult r = RunBinary(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (i == 0) {
      first = r;
      first_listing = dir.Read("DIR20");
      continue;
    }
    std::string what = testing::PrintToString(args);
    EXPECT_EQ(r.out, first.out) << what;
    EXPECT_EQ(r.err, first.err) << what;
    EXPECT_EQ(dir.Read("DIR20"), first_listing) << what;
  }
}

// The sample area's run is recorded in tests/golden: the default run must stay as it is.
TEST(DizUnchanged, TheSampleAreaRunsAsRecorded) {
  ScratchDir dir;
  fs::path examples = fs::path(VZ_SOURCE_DIR) / "examples";
  fs::copy(examples / "DL20", dir / "DL20", fs::copy_options::recursive);
  std::string listing = test::ReadFile(examples / "DIR20");
  ExpectSameRuns(dir, {"DIR20", "DL20"}, listing);
  dir.Write("DIR20", listing);
  RunResult r = RunBinary(dir.path(), {"DIR20", "DL20"});
  std::string golden = std::string(VZ_SOURCE_DIR) + "/tests/golden/";
  if (!r.err.empty()) GTEST_SKIP() << "not every extractor runs here: " << r.err;
  EXPECT_EQ(r.out, test::ReadFile(golden + "sample-area.console"));
  EXPECT_EQ(dir.Read("DIR20"), test::ReadFile(golden + "sample-area.DIR20"));
}

TEST(DizUnchanged, TheCorpusRunsTheSameWithTheOption) {
  std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus is not at " << VZ_CORPUS_DIR;
  ScratchDir dir;
  dir.MakeDir("DL");
  std::string listing;
  std::set<std::string> used;
  auto matrix = test::ReadTsv(corpus + "/MATRIX.tsv");
  for (auto& [file, row] : test::ReadTsv(corpus + "/MANIFEST.tsv")) {
    std::string name = row["original_name"];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string path = corpus + "/" + row["format"] + "/" + file;
    if (!used.insert(name).second || !test::FileExists(path)) continue;
    // An extractor that crashes on an archive need not crash the same way every time.
    bool crashes = false;
    for (const auto& [tool, verdict] : matrix[file]) crashes |= verdict.starts_with("SEGV");
    if (crashes) continue;
    dir.Write("DL/" + name, test::ReadFile(path));
    listing += EntryLine(name) + "\r\n";
  }
  ExpectSameRuns(dir, {"dir20", "dl"}, listing);
}

}  // namespace
}  // namespace vz
