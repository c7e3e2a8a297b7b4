// The options among the listing's words, end to end: what each line of arguments prints on
// which stream, its exit status, and that a refused or informational line makes nothing.
#include <gtest/gtest.h>

#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

const std::string kListing = "HEADER\r\n" + test::EntryLine("FOO.UNP") + "\r\n";
const std::string kTry = "Try 'vuk-zeda --help'.\n";

// Enough words for sixteen lines of description.
std::string LongText() {
  std::string text;
  while (text.size() < 1200) text += "several words of a long text ";
  return text;
}

enum class Outcome { kHelp, kVersion, kRefused, kRan };

// What a run that ran shows of its options.
struct Ran {
  int lines = 5;         // description lines written: DescLines
  bool verbose = false;  // a reason and a summary on standard error
  bool dry_run = false;  // the listing unchanged, the new one in LIST.TMP
  bool quiet = false;    // nothing on standard output
};

TEST(Options, EachLineOfArgumentsAndItsOutcome) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string err = {};  // for kRefused: the first line, without "vuk-zeda: " and LF
    Ran ran = {};
  } cases[] = {
      {{"--help"}, Outcome::kHelp},
      {{"-h", "list", "dl"}, Outcome::kHelp},
      {{"--diz", "--help", "--bogus"}, Outcome::kHelp},
      {{"list", "dl", "--he"}, Outcome::kHelp},  // a prefix that names one option
      {{"-vh", "list", "dl"}, Outcome::kHelp},   // in a cluster
      {{"--version"}, Outcome::kVersion},
      {{"-V", "list", "dl"}, Outcome::kVersion},
      {{"list", "dl", "-V"}, Outcome::kVersion},  // a short option after the words
      {{"--x"}, Outcome::kRefused, "unknown option '--x'"},
      {{"-", "list", "dl"}, Outcome::kRefused, "unknown option '-'"},
      {{"-x", "list", "dl"}, Outcome::kRefused, "unknown option '-x'"},
      {{"list", "dl", "-vx"}, Outcome::kRefused, "unknown option '-x'"},
      {{"--bogus", "--help"}, Outcome::kRefused, "unknown option '--bogus'"},
      {{"--diz=yes", "list", "dl"}, Outcome::kRefused, "unknown option '--diz=yes'"},
      {{"--verb=yes", "list", "dl"}, Outcome::kRefused, "unknown option '--verb=yes'"},
      {{"--t", "list", "dl"},
       Outcome::kRefused,
       "option '--t' is ambiguous; possibilities: '--tidy' '--tools' '--tool-seconds'"},
      {{"list", "dl", "--ver"},
       Outcome::kRefused,
       "option '--ver' is ambiguous; possibilities: '--version' '--verbose'"},
      {{"--tool=5", "list", "dl"},
       Outcome::kRefused,
       "option '--tool' is ambiguous; possibilities: '--tools' '--tool-seconds'"},
      {{"--jobs=0", "list", "dl"},
       Outcome::kRefused,
       "invalid value '0' for '--jobs': a whole number from 1 to 64"},
      {{"--jobs=65", "list", "dl"},
       Outcome::kRefused,
       "invalid value '65' for '--jobs': a whole number from 1 to 64"},
      {{"--jobs=", "list", "dl"},
       Outcome::kRefused,
       "invalid value '' for '--jobs': a whole number from 1 to 64"},
      {{"--jo=x", "list", "dl"},
       Outcome::kRefused,
       "invalid value 'x' for '--jobs': a whole number from 1 to 64"},
      {{"-j", "two", "list", "dl"},
       Outcome::kRefused,
       "invalid value 'two' for '-j': a whole number from 1 to 64"},
      {{"-j-1", "list", "dl"},
       Outcome::kRefused,
       "invalid value '-1' for '-j': a whole number from 1 to 64"},
      {{"-vjq", "list", "dl"},
       Outcome::kRefused,
       "invalid value 'q' for '-j': a whole number from 1 to 64"},
      {{"-j"}, Outcome::kRefused, "option '-j' needs a value"},
      {{"list", "dl", "-j"}, Outcome::kRefused, "option '-j' needs a value"},
      {{"--tool-seconds=0", "list", "dl"},
       Outcome::kRefused,
       "invalid value '0' for '--tool-seconds': a whole number from 1 to 3600"},
      {{"--tool-seconds", "3601", "list", "dl"},
       Outcome::kRefused,
       "invalid value '3601' for '--tool-seconds': a whole number from 1 to 3600"},
      {{"--tool-seconds=1e3", "list", "dl"},
       Outcome::kRefused,
       "invalid value '1e3' for '--tool-seconds': a whole number from 1 to 3600"},
      {{"--tool-seconds"}, Outcome::kRefused, "option '--tool-seconds' needs a value"},
      {{"--tool-secondsx=5", "list", "dl"},
       Outcome::kRefused,
       "unknown option '--tool-secondsx=5'"},
      {{"list", "dl", "--bogus"}, Outcome::kRefused, "unknown option '--bogus'"},
      {{"--tidy=yes", "list", "dl"}, Outcome::kRefused, "unknown option '--tidy=yes'"},
      {{"--jobs=1", "list", "dl"}, Outcome::kRan},
      {{"--jobs", "64", "list", "dl"}, Outcome::kRan},
      {{"-j", "8", "--diz", "list", "dl"}, Outcome::kRan},
      {{"-j4", "list", "dl"}, Outcome::kRan},
      {{"list", "-j", "2", "dl"}, Outcome::kRan},
      {{"--jo=3", "list", "dl"}, Outcome::kRan},
      {{"--tidy", "--diz", "list", "dl"}, Outcome::kRan},
      {{"-j3", "list", "dl", "--help"}, Outcome::kHelp},
      {{"list", "dl", "5", "--diz"}, Outcome::kRan},
      {{"list", "--jobs", "2", "dl"}, Outcome::kRan},
      {{"list", "dl", "--", "--help"}, Outcome::kRan, {}, {.lines = 1}},  // after "--", a word
      {{"list", "dl", "--", "-v"}, Outcome::kRan, {}, {.lines = 1}},
      {{"--", "list", "dl"}, Outcome::kRan},
      {{"list", "dl", "-3"}, Outcome::kRan, {}, {.lines = 1}},  // a DescLines word
      {{"list", "dl", "-.5"}, Outcome::kRan, {}, {.lines = 1}},
      {{"list", "dl", "12"}, Outcome::kRan, {}, {.lines = 12}},
      {{"list", "dl", "-v"}, Outcome::kRan, {}, {.verbose = true}},
      {{"list", "dl", "--verbose"}, Outcome::kRan, {}, {.verbose = true}},
      {{"list", "dl", "--verb"}, Outcome::kRan, {}, {.verbose = true}},
      {{"list", "dl", "7", "-n"}, Outcome::kRan, {}, {.lines = 7, .dry_run = true}},
      {{"--dry", "list", "dl"}, Outcome::kRan, {}, {.dry_run = true}},
      {{"list", "--tidy", "dl", "-n"}, Outcome::kRan, {}, {.dry_run = true}},
      {{"-vn", "list", "dl"}, Outcome::kRan, {}, {.verbose = true, .dry_run = true}},
      {{"list", "dl", "-q"}, Outcome::kRan, {}, {.quiet = true}},
      {{"list", "dl", "--qu"}, Outcome::kRan, {}, {.quiet = true}},
      {{"-vqj4", "list", "dl", "3"},
       Outcome::kRan,
       {},
       {.lines = 3, .verbose = true, .quiet = true}},
      {{"-qvn", "list", "dl"},
       Outcome::kRan,
       {},
       {.verbose = true, .dry_run = true, .quiet = true}},
      {{"--tool-seconds=1", "list", "dl"}, Outcome::kRan},
      {{"--tool-second=5", "list", "dl"}, Outcome::kRan},  // a prefix of --tool-seconds
      {{"--tools", "list", "dl"}, Outcome::kRan},          // exact: no prefix of the other
      {{"--tool-seconds", "3600", "-j2", "list", "dl"}, Outcome::kRan},
  };
  for (const Case& c : cases) {
    std::string what = testing::PrintToString(c.args);
    ScratchDir dir;
    dir.Write("list", kListing);
    dir.MakeDir("dl");
    dir.Write("dl/FOO.UNP", LongText());
    RunResult r = RunBinary(dir.path(), c.args);
    switch (c.outcome) {
      case Outcome::kHelp:
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_TRUE(r.out.starts_with("Usage: vuk-zeda [OPTION]... [--] FileList DiskDir "))
            << what << r.out;
        EXPECT_NE(r.out.find("--jobs=N"), std::string::npos) << what;
        EXPECT_NE(r.out.find("--tool-seconds=N"), std::string::npos) << what;
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << what;
        EXPECT_EQ(r.err, "") << what;
        break;
      case Outcome::kVersion:
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out, "vuk-zeda " VZ_VERSION
                         " - MIT License, Copyright (c) 2026 the vuk-zeda authors\n")
            << what;
        EXPECT_EQ(r.err, "") << what;
        break;
      case Outcome::kRefused:
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "vuk-zeda: " + c.err + "\n" + kTry) << what;
        break;
      case Outcome::kRan: {
        const Ran& ran = c.ran;
        EXPECT_EQ(r.status, 0) << what << r.out << r.err;
        EXPECT_EQ(r.out.empty(), ran.quiet) << what << r.out;
        EXPECT_EQ(
            r.err.find("vuk-zeda: FOO.UNP: described from the file itself\n") != std::string::npos,
            ran.verbose)
            << what << r.err;
        EXPECT_EQ(
            r.err.find("1 entry tried: 1 described, 0 unsuccessful; 1 line passed through;") !=
                std::string::npos,
            ran.verbose)
            << what << r.err;
        std::string fresh = dir.Read(ran.dry_run ? "LIST.TMP" : "list");
        size_t lines = 0;
        for (size_t at = 0; (at = fresh.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_EQ(lines, 1u + ran.lines) << what << fresh;  // the header and the entry's lines
        EXPECT_EQ(dir.Read(ran.dry_run ? "list" : "LIST.BAK"), kListing) << what;
        EXPECT_EQ(dir.List(),
                  (std::vector<std::string>{ran.dry_run ? "LIST.TMP" : "LIST.BAK", "dl", "list"}))
            << what;
        continue;
      }
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"dl", "list"})) << what;
    EXPECT_EQ(dir.Read("list"), kListing) << what;
  }
}

// An argument that holds a space between two other characters is one that a Unix user
// quoted as one word, and no DOS word holds one: the run ends before anything is opened or
// shown. A space at either end keeps its meaning (it separates words, or nothing).
TEST(Options, AnArgumentHoldingASpaceIsRefusedBeforeAnythingIsDone) {
  struct Case {
    std::vector<std::string> args;
    std::string refused;  // the argument named; empty: the run goes on
  } cases[] = {
      {{"list", "DL 20"}, "DL 20"},
      {{"list", "dl", "-v", " 3  4 "}, " 3  4 "},
      {{"--", "my list", "dl"}, "my list"},
      {{"list", " dl"}, ""},
      {{"list", "dl "}, ""},
      {{"list dl"}, "list dl"},
      {{"list", " ", "dl"}, ""},
  };
  for (const Case& c : cases) {
    std::string what = testing::PrintToString(c.args);
    ScratchDir dir;
    dir.Write("list", kListing);
    dir.MakeDir("dl");
    dir.Write("dl/FOO.UNP", LongText());
    RunResult r = RunBinary(dir.path(), c.args);
    if (c.refused.empty()) {
      EXPECT_EQ(r.status, 0) << what << r.err;
      EXPECT_EQ(dir.Read("LIST.BAK"), kListing) << what;
      continue;
    }
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "vuk-zeda: the argument '" + c.refused +
                         "' holds a space, which a DOS word cannot; name the folder through a "
                         "link without spaces\n")
        << what;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"dl", "list"})) << what;
    EXPECT_EQ(dir.Read("list"), kListing) << what;
  }
}

// After "--" a listing whose name begins with '-' is a listing, not an option.
TEST(Options, DoubleDashLetsAListingNameBeginWithADash) {
  ScratchDir dir;
  dir.Write("-x", kListing);
  dir.MakeDir("dl");
  RunResult r = RunBinary(dir.path(), {"--", "-x", "dl"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"-X.BAK", "-x", "dl"}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("-X.BAK"), kListing);
}

}  // namespace
}  // namespace vz
