// Keys through a real pseudo-terminal: what a terminal sends for a cursor key must never
// abort a run, a lone Escape must, and the terminal's modes come back either way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "support/scratch.h"

namespace vz {
namespace {

struct TerminalRun {
  std::string screen;
  int status = -1;
  bool echo_restored = false;
  bool canonical_restored = false;
};

// Reads what the program shows until `text` appears or the program ends.
bool ReadUntil(int master, std::string* screen, std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  while (screen->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd pfd = {master, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    screen->append(buf, static_cast<size_t>(n));
  }
  return true;
}

// `path`, when given, is the child's PATH.
TerminalRun RunOnTerminal(const test::ScratchDir& dir, std::string_view keys,
                          const char* path = nullptr) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (path != nullptr) {  // a PATH of the test's own is for the tools, which the run then uses
      setenv("PATH", path, 1);
      execl(VZ_BINARY, VZ_BINARY, "--tools", "LIST", "DL", static_cast<char*>(nullptr));
    }
    execl(VZ_BINARY, VZ_BINARY, "LIST", "DL", static_cast<char*>(nullptr));
    _exit(127);
  }
  TerminalRun run;
  ReadUntil(master, &run.screen, "*** Working ***");
  // The terminal is switched to raw mode before the banner, so the keys can go now.
  EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ReadUntil(master, &run.screen, "Cleaning house...");
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  struct termios modes;
  if (tcgetattr(master, &modes) == 0) {
    run.echo_restored = (modes.c_lflag & ECHO) != 0;
    run.canonical_restored = (modes.c_lflag & ICANON) != 0;
  }
  close(master);
  return run;
}

// Long enough that keys sent after the working notice arrive while entries are still read.
void WriteLongListing(const test::ScratchDir& dir) {
  std::string line = "FILE.ZIP       1234  01-16-93  A described entry\r\n";
  std::string listing;
  for (int i = 0; i < 400000; ++i) listing += line;
  dir.Write("LIST", listing);
  dir.MakeDir("DL");
}

// Keys typed on a real terminal while the entries are read: cursor and function keys are
// passed over, a lone Escape aborts, and so does Ctrl-C, which reaches the program as SIGINT
// from the terminal itself. Either way the terminal's modes are restored, and an abort
// leaves the listing and its folder as they were.
TEST(Terminal, KeysThatAbortAndKeysThatDoNot) {
  const struct {
    const char* what;
    std::string keys;
    bool aborts;
  } cases[] = {
      {"cursor and function keys", "\x1b[A\x1b[B\x1bOP\x1b[15~x", false},
      {"a lone Escape", "\x1b", true},
      {"Ctrl-C", "\x03", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    WriteLongListing(dir);
    std::string before = dir.Read("LIST");
    TerminalRun run = RunOnTerminal(dir, c.keys);
    EXPECT_TRUE(run.echo_restored);
    EXPECT_TRUE(run.canonical_restored);
    if (!c.aborts) {
      EXPECT_NE(run.screen.find("Done!"), std::string::npos) << run.screen.substr(0, 2000);
      EXPECT_EQ(run.screen.find("Aborted"), std::string::npos);
      EXPECT_EQ(run.status, 0);
      continue;
    }
    EXPECT_NE(run.screen.find("Aborted by <ESC> - Changes lost / Original File List intact."),
              std::string::npos)
        << run.screen.substr(0, 2000);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.Read("LIST"), before);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"DL", "LIST"}));
  }
}

// Standard output and standard error are one terminal here: the notice that the extractor is
// missing comes while the progress line is begun, and waits until that line has ended.
TEST(Terminal, ANoticeNeverSplitsAProgressLine) {
  test::ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("DL/FOO.ZIP", "PK\x03\x04");
  dir.Write("LIST", "FOO.ZIP          1234  01-16-93\r\n");
  TerminalRun run = RunOnTerminal(dir, "", "/nonexistent");
  // The terminal turns each LF into CR LF.
  EXPECT_NE(run.screen.find("FOO.ZIP       Extracting... Searching... Unsuccessful\r\r\n"
                            "vuk-zeda: ZIP: unzip is not installed (install the Debian package "
                            "unzip)\r\n"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.status, 0);
}

// ESC, BEL and CSI in a listed name would drive the terminal: on one, each control byte of
// the name shows as "?"; redirected, the screen keeps the listing's bytes, and the notices
// show "?" always.
TEST(Terminal, ControlBytesOfAListedNameShowAsQuestionMarks) {
  const std::string name = "\x1b\x07\x9bX.ZIP";
  const std::string line = name + "         1234  01-16-93\r\n";
  test::ScratchDir dir;
  dir.MakeDir("DL");
  dir.Write("LIST", line);
  TerminalRun run = RunOnTerminal(dir, "");
  EXPECT_NE(run.screen.find("???X.ZIP      Extracting... Searching... Unsuccessful"),
            std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find(name), std::string::npos);
  test::ScratchDir redirected;
  redirected.MakeDir("DL");
  redirected.Write("LIST", line);
  test::RunResult r = test::RunBinary(redirected.path(), {"-v", "LIST", "DL"});
  EXPECT_NE(r.out.find(name + "      Extracting... Searching... Unsuccessful"), std::string::npos)
      << r.out;
  EXPECT_TRUE(r.err.starts_with("vuk-zeda: ???X.ZIP: unsuccessful: no such file in DiskDir\n"))
      << r.err;
}

// A run started in the background of a terminal leaves it alone, and takes it when brought to
// the foreground: there "Hit any key to return to system" takes a single key. The child of
// the terminal plays the shell: it starts the run in a process group of its own, then brings
// that group forward and continues it, as `fg` does.
TEST(Terminal, ARunBroughtToTheForegroundTakesItsKeys) {
  test::ScratchDir dir;
  dir.MakeDir(std::string(110, 'D'));
  dir.Write("LIST", "FOO.ZIP          1234  01-16-93\r\n");  // its command line is too long
  int master = -1;
  pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
  if (shell == 0) {
    signal(SIGTTOU, SIG_IGN);
    pid_t run = fork();
    if (run == 0) {
      setpgid(0, 0);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      std::string disk_dir(110, 'D');
      execl(VZ_BINARY, VZ_BINARY, "LIST", disk_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(run, run);
    usleep(500 * 1000);  // the run reaches its error report in the background
    tcsetpgrp(0, run);
    kill(-run, SIGCONT);
    std::string said = "[fg]\r\n";
    if (write(1, said.data(), said.size()) < 0) _exit(125);
    int status = 0;
    waitpid(run, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
  }
  std::string screen;
  ASSERT_TRUE(ReadUntil(master, &screen, "Hit any key to return to system"))
      << "[" << screen << "]";
  ASSERT_TRUE(ReadUntil(master, &screen, "[fg]")) << screen;
  ASSERT_EQ(write(master, "x", 1), 1);
  int status = -1;
  for (int i = 0; i < 100 && waitpid(shell, &status, WNOHANG) == 0; ++i) usleep(100 * 1000);
  if (!WIFEXITED(status)) {
    kill(shell, SIGKILL);
    waitpid(shell, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << screen;
  close(master);
}

}  // namespace
}  // namespace vz
