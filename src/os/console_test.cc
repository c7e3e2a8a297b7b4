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
  close(fd);
  return dir.Read("screen");
}

TEST(Console, ZonesNumbersAndLineEnds) {
  EXPECT_EQ(Shown([](Console& c) {
              c.Zone("FOO.ZIP");
              c.Text("Extracting... ");
            }),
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
              c.Zone("");
              c.Text("x");
            }),
            std::string(60, 'a') + "\r\nx");
  EXPECT_EQ(Shown([](Console& c) {
              c.Number(5);
              c.Number(-3);
              c.Number(0);
              c.Line();
              c.Beep();
            }),
            " 5 -3  0 \r\n\a");
}

}  // namespace
}  // namespace vz
