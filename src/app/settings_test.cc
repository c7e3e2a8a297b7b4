// The command-line word rules and the number syntax, as old batch files rely on them.
#include "app/settings.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(SplitWords, FollowsTheOldWordRules) {
  struct Case {
    std::string text;
    int count;
    std::vector<std::string> words;
  } cases[] = {
      {"", 0, {"", "", ""}},
      {"   ", 0, {"", "", ""}},
      {"dir20", 1, {"DIR20", "", ""}},
      {"dir20 ", 2, {"DIR20", "", ""}},
      {"a b ", 3, {"A", "B", ""}},
      {"a    b", 2, {"A", "B", ""}},
      {"a\tb", 1, {"AB", "", ""}},
      {"\ta b", 2, {"A", "B", ""}},
      {"a b c d e", 5, {"A", "B", "C"}},
      {"a{|}~\x7f\x80\xff b", 2, {"A", "B", ""}},
      {"{} b", 2, {"", "B", ""}},
      {"c:\\pcb\\dir20 d:\\dl20", 2, {"C:\\PCB\\DIR20", "D:\\DL20", ""}},
      {"a b\rc", 2, {"A", "B", ""}},
  };
  for (const Case& c : cases) {
    CommandWords w = SplitWords(c.text);
    EXPECT_EQ(w.ArgCount, c.count) << c.text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.Args[i], c.words[i]) << c.text << " word " << i;
  }
}

TEST(JoinArguments, AnEmptyArgumentStillSeparates) {
  const char* args[] = {"DIR20", ""};
  EXPECT_EQ(JoinArguments(args), "DIR20 ");
  EXPECT_EQ(SplitWords(JoinArguments(args)).ArgCount, 2);
}

TEST(SettleDescLines, ReadsAndClampsTheThirdWord) {
  struct Case {
    std::string text;
    double lines;
  } cases[] = {
      {"L D", 5},      {"L D ", 1},       {"L D 0", 1},   {"L D -3", 1},     {"L D ABC", 1},
      {"L D {}", 1},   {"L D 16", 16},    {"L D 17", 16}, {"L D 100", 16},   {"L D 2.5", 2.5},
      {"L D 1E1", 10}, {"L D 1D1", 10},   {"L D 3X", 3},  {"L D &H10", 16},  {"L D &10", 8},
      {"L D &O10", 8}, {"L D &HFFFF", 1}, {"L D 0.5", 1}, {"L D 16.7", 16},  {"L D +.5E1", 5},
      {"L D 1E", 1},   {"L D 1E+", 1},    {"L D .", 1},   {"L D 1E999", 16}, {"L D 4 9", 4},
      {"L D &H7", 7},  {"L D &", 1},      {"L D &HG", 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SettleDescLines(SplitWords(c.text)), c.lines) << c.text;
  }
}

TEST(DeriveNames, LooksForTheDotInTheLastFourCharacters) {
  struct Case {
    std::string list, base;
  } cases[] = {
      {"C:\\PCB\\DIR20", "C:\\PCB\\DIR20"},
      {"C:\\PCB\\DIR20.LST", "C:\\PCB\\DIR20"},
      {"C:\\PCB\\DIR20.A", "C:\\PCB\\DIR20"},
      {"C:\\PCB.V2\\DIR20", "C:\\PCB.V2\\DIR20"},
      {"C:\\A.B\\C", "C:\\A"},
      {"A.B", "A"},
      {"", ""},
      {"X.Y.Z", "X"},
  };
  for (const Case& c : cases) {
    RunSettings s;
    s.FileList = c.list;
    DeriveNames(&s);
    EXPECT_EQ(s.BaseName, c.base) << c.list;
    EXPECT_EQ(s.BackupName, c.base + ".BAK");
    EXPECT_EQ(s.TempName, c.base + ".TMP");
  }
}

}  // namespace
}  // namespace vz
