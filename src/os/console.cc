// One write per line: a described entry costs one system call on the console, and a long
// step flushes what is begun before it starts.
#include "os/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include "os/descriptors.h"

namespace vz {

namespace {
constexpr int kZoneWidth = 14;
constexpr int kLineWidth = 80;

// The column the cursor is at after `text` is shown from `column`.
int ColumnAfter(int column, std::string_view text) {
  for (char c : text) column = (c == '\n' || c == '\r') ? 0 : column + 1;
  return column;
}
}  // namespace

std::string WithoutControls(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || (u >= 127 && u < 160)) c = '?';
  }
  return shown;
}

std::string Console::ListedName(std::string_view name) {
  if (terminal_ < 0) terminal_ = isatty(fd_) ? 1 : 0;
  return terminal_ == 1 ? WithoutControls(name) : std::string(name);
}

Console::~Console() {
  Flush();
  WriteHeldNotices();
}

void Console::Write(int fd, std::string_view bytes) {
  // A console that went away (closed pipe) must not stop the run: output is advice only.
  WriteAll(fd, bytes, nullptr);
}

void Console::Text(std::string_view text) {
  if (quiet_) return;
  pending_ += text;
  column_ = ColumnAfter(column_, text);
}

void Console::Line(std::string_view text) {
  Text(text);
  Text("\r\n");
  Flush();
  WriteHeldNotices();
}

void Console::Flush() {
  if (pending_.empty()) return;
  Write(fd_, pending_);
  pending_.clear();
}

// The text, the spaces after it and what follows go out as one write.
void Console::Zone(std::string_view text, std::string_view then) {
  int column = ColumnAfter(column_, text);
  int next = (column / kZoneWidth + 1) * kZoneWidth;
  if (kLineWidth - next < kZoneWidth) {
    Line(text);
    if (!then.empty()) Text(then);
    return;
  }
  Text(std::string(text) + std::string(static_cast<size_t>(next - column), ' ') +
       std::string(then));
}

void Console::Number(int value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<long>(value) : value);
  Text((value < 0 ? "-" : " ") + digits + " ");
}

void Console::Beep() {
  if (!quiet_) pending_ += '\a';
}

void Console::Notice(std::string_view text) {
  std::string line = "vuk-zeda: " + std::string(text) + "\n";
  if (column_ != 0 && SharesNoticeFile()) {
    held_.push_back(std::move(line));
    return;
  }
  Write(notice_fd_, line);
}

// One terminal is one device; one pipe or file is one inode.
bool Console::SharesNoticeFile() {
  if (shared_ < 0) {
    struct stat out, notices;
    bool same = fstat(fd_, &out) == 0 && fstat(notice_fd_, &notices) == 0 &&
                (S_ISCHR(out.st_mode) && S_ISCHR(notices.st_mode)
                     ? out.st_rdev == notices.st_rdev
                     : out.st_dev == notices.st_dev && out.st_ino == notices.st_ino);
    shared_ = same ? 1 : 0;
  }
  return shared_ == 1;
}

void Console::WriteHeldNotices() {
  for (const std::string& line : held_) Write(notice_fd_, line);
  held_.clear();
}

}  // namespace vz
