// Console writes are not buffered: there are only a few per described entry, and the
// operator must see "Extracting... " before the extractor starts.
#include "os/console.h"

#include "os/descriptors.h"

namespace vz {

namespace {
constexpr int kZoneWidth = 14;
constexpr int kLineWidth = 80;
}  // namespace

void Console::Write(std::string_view bytes) {
  // A console that went away (closed pipe) must not stop the run: output is advice only.
  WriteAll(fd_, bytes, nullptr);
}

void Console::Text(std::string_view text) {
  Write(text);
  for (char c : text) column_ = (c == '\n' || c == '\r') ? 0 : column_ + 1;
}

void Console::Line(std::string_view text) {
  Text(text);
  Write("\r\n");
  column_ = 0;
}

void Console::Zone(std::string_view text) {
  Text(text);
  int next = (column_ / kZoneWidth + 1) * kZoneWidth;
  if (kLineWidth - next < kZoneWidth) {
    Line();
    return;
  }
  Text(std::string(static_cast<size_t>(next - column_), ' '));
}

void Console::Number(int value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<long>(value) : value);
  Text((value < 0 ? "-" : " ") + digits + " ");
}

void Console::Beep() { Write("\a"); }

}  // namespace vz
