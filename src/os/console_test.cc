// The DOS console's print zones and number form, as the progress lines depend on them.
#include "os/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/scratch.h"

namespace vz {
namespace {

std::string Shown(void (*draw)(Console&)) {
  test::ScratchDir dir;
  int fd = open((dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Console con(fd);
  draw(con);
  con.Flush();
  close(fd);
  return dir.Read("screen");
}

// A line goes out whole when it ends; what is begun of it waits for the end or a Flush.
TEST(Console, ALineIsWrittenWhenItEndsOrIsFlushed) {
  test::ScratchDir dir;
  int fd = open((dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    Console con(fd);
    con.Zone("FOO.ZIP", "Extracting... ");
    EXPECT_EQ(dir.Read("screen"), "");
    con.Text("Searching... ");
    con.Line("Successful!");
    EXPECT_EQ(dir.Read("screen"), "FOO.ZIP       Extracting... Searching... Successful!\r\n");
    con.Text("BAR.ZIP");
    con.Beep();
    con.Flush();
    EXPECT_EQ(dir.Read("screen").substr(54), "BAR.ZIP\a");
    con.Text(" more");
  }
  EXPECT_EQ(dir.Read("screen").substr(62), " more");  // the rest goes at the end
  close(fd);
}

TEST(Console, ZonesNumbersAndLineEnds) {
  EXPECT_EQ(Shown([](Console& c) { c.Zone("FOO.ZIP", "Extracting... "); }),
            "FOO.ZIP       Extracting... ");
  EXPECT_EQ(Shown([](Console& c) {
              c.Zone("ABCDEFGHIJKL");
              c.Text("x");
            }),
            "ABCDEFGHIJKL  x");
  EXPECT_EQ(Shown([](Console& c) {
              c.Zone("");
              c.Text("x");
            }),
            std::string(14, ' ') + "x");
  EXPECT_EQ(Shown([](Console& c) {
              c.Text(std::string(60, 'a'));
              c.Zone("", "x");
              c.Zone("y");
            }),
            std::string(60, 'a') + "\r\nxy" + std::string(12, ' '));
  EXPECT_EQ(Shown([](Console& c) {
              c.Number(5);
              c.Number(-3);
              c.Number(0);
              c.Line();
              c.Beep();
            }),
            " 5 -3  0 \r\n\a");
}

// A notice waits for the line to end only where it would land in that line: when the screen
// and the notices are one file.
TEST(Console, ANoticeWaitsForTheLineOnlyWhereItWouldSplitIt) {
  test::ScratchDir dir;
  int screen = open((dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  int same = dup(screen);
  int other = open((dir / "other").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    Console shared(screen, same);
    shared.Text("FOO.ZIP  Extracting... ");
    shared.Notice("first");
    shared.Notice("second");
    shared.Line("Unsuccessful");
    shared.Notice("third");
    shared.Text("BAR.ZIP  ");
    shared.Notice("held to the end");
    Console apart(screen, other);
    apart.Text("X ");
    apart.Notice("at once");
    apart.Line();
  }
  EXPECT_EQ(dir.Read("screen"),
            "FOO.ZIP  Extracting... Unsuccessful\r\nvuk-zeda: first\nvuk-zeda: second\n"
            "vuk-zeda: third\nX \r\nBAR.ZIP  vuk-zeda: held to the end\n");
  EXPECT_EQ(dir.Read("other"), "vuk-zeda: at once\n");
  close(screen);
  close(same);
  close(other);
}

}  // namespace
}  // namespace vz
