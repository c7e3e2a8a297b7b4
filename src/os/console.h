// The operator's screen as the DOS console drew it: lines ended by CR LF, print zones of
// 14 columns on an 80-column line, numbers with a sign position, the beep. Output goes
// straight to the descriptor so that a progress line is visible while an extractor runs.
#ifndef VZ_OS_CONSOLE_H_
#define VZ_OS_CONSOLE_H_

#include <string>
#include <string_view>

namespace vz {

class Console {
 public:
  explicit Console(int fd = 1) : fd_(fd) {}

  void Text(std::string_view text);       // no line end
  void Line(std::string_view text = {});  // text, then CR LF
  void Zone(std::string_view text);       // text, then pad to the next print zone
  void Number(int value);                 // " 5 " / "-5 "
  void Beep();

 private:
  void Write(std::string_view bytes);

  int fd_;
  int column_ = 0;
};

}  // namespace vz

#endif  // VZ_OS_CONSOLE_H_
