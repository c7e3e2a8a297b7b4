// The operator's screen as the DOS console drew it: lines ended by CR LF, print zones of
// 14 columns on an 80-column line, numbers with a sign position, the beep. A line goes out in
// one write when it ends; what is begun of it goes out earlier only before a step that may
// take long (Flush), so that the operator sees what the run is doing. Notices to the
// operator go to a descriptor of their own, standard error. A quiet run shows only what
// tells of a failure.
#ifndef VZ_OS_CONSOLE_H_
#define VZ_OS_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace vz {

// A name from the listing as a notice shows it: each control byte (below 32, 127, and 128 to
// 159) as "?", so that a name cannot drive the terminal that shows it.
std::string WithoutControls(std::string_view name);

class Console {
 public:
  explicit Console(int fd = 1, int notice_fd = 2) : fd_(fd), notice_fd_(notice_fd) {}
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Text(std::string_view text);       // no line end
  void Line(std::string_view text = {});  // text, then CR LF
  // Text, then pad to the next print zone, then `then`: what is known at once goes out as
  // one write.
  void Zone(std::string_view text, std::string_view then = {});
  void Number(int value);  // " 5 " / "-5 "
  // A name from the listing as the screen shows it: as WithoutControls gives it when the
  // screen is a terminal, byte for byte when it is a file or a pipe.
  std::string ListedName(std::string_view name);
  void Beep();
  // Writes what is begun of the line now: before a step that may take long, and before a
  // wait for a key.
  void Flush();

  // "vuk-zeda: " and the text, then LF, on the notice descriptor. When both descriptors are
  // one terminal, pipe or file, a notice that comes while a line is begun waits until the
  // line has ended, so it never splits a progress line.
  void Notice(std::string_view text);

  // A quiet console shows nothing on the screen's descriptor; notices still go out.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

 private:
  void Write(int fd, std::string_view bytes);
  bool SharesNoticeFile();
  void WriteHeldNotices();

  int fd_;
  int notice_fd_;
  int column_ = 0;
  bool quiet_ = false;
  std::string pending_;  // the line begun, not yet written
  int shared_ = -1;      // whether the two descriptors are one file: -1 not yet known
  int terminal_ = -1;    // whether the screen's descriptor is a terminal: -1 not yet known
  std::vector<std::string> held_;
};

// Lifts a quiet console while it lives, for the words that tell of a failure.
class LoudConsole {
 public:
  explicit LoudConsole(Console& console) : console_(console), was_(console.quiet()) {
    console_.SetQuiet(false);
  }
  ~LoudConsole() { console_.SetQuiet(was_); }
  LoudConsole(const LoudConsole&) = delete;
  LoudConsole& operator=(const LoudConsole&) = delete;

 private:
  Console& console_;
  bool was_;
};

}  // namespace vz

#endif  // VZ_OS_CONSOLE_H_
