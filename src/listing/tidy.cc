// The rules run over the held characters in three passes, in the order they are told in:
// what one removes can join what the next one sees (a rule broken by a colour code is still
// a rule, and one made of box drawing turns into spaces that become one).
#include "listing/tidy.h"

#include <cmath>

namespace vz {

namespace {

constexpr unsigned char kEsc = 27;
constexpr size_t kRunOfRule = 4;

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// ASCII letters and digits, and the CP437 letters: the accented ones 128-167 and sharp s.
bool IsLetterOrDigit(unsigned char c) {
  return InRange(c, '0', '9') || InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') ||
         InRange(c, 128, 167) || c == 225;
}

// The length of the escape sequence at `at` (ESC '[', parameters 48-63, intermediates 32-47,
// a final byte 64-126); 1, the ESC alone, when it is not whole.
size_t EscapeLength(std::string_view text, size_t at) {
  size_t i = at + 1;
  if (i == text.size() || text[i] != '[') return 1;
  ++i;
  auto code = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size() && InRange(code(i), 48, 63)) ++i;
  while (i < text.size() && InRange(code(i), 32, 47)) ++i;
  if (i < text.size() && InRange(code(i), 64, 126)) return i + 1 - at;
  return 1;
}

// Escape sequences go; control codes, 127 and the codes above 127 that are no letter
// become spaces.
std::string Clean(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == kEsc) {
      i += EscapeLength(text, i);
      continue;
    }
    bool kept = (c >= 32 && c < 127) || IsLetterOrDigit(c);
    clean.push_back(kept ? static_cast<char>(c) : ' ');
    ++i;
  }
  return clean;
}

// A run of four or more equal characters that are no letter or digit becomes one space;
// then runs of spaces become one, and none is left at either end.
std::string Squeeze(std::string_view text) {
  std::string squeezed;
  squeezed.reserve(text.size());
  auto put = [&](char c) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) return;
    squeezed.push_back(c);
  };
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find_first_not_of(text[i], i);
    if (end == std::string_view::npos) end = text.size();
    if (end - i >= kRunOfRule && !IsLetterOrDigit(static_cast<unsigned char>(text[i]))) {
      put(' ');
    } else {
      for (size_t k = i; k < end; ++k) put(text[k]);
    }
    i = end;
  }
  if (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// Lines of at most 45 characters, each ending at the last space it can hold (the space
// dropped), or after 45 characters when it holds none.
std::vector<std::string> Cut(std::string_view text, size_t max_lines) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < max_lines) {
    if (text.size() <= kDescriptionWidth) {
      lines.emplace_back(text);
      break;
    }
    size_t space = text.rfind(' ', kDescriptionWidth);
    if (space == std::string_view::npos || space == 0) {
      lines.emplace_back(text.substr(0, kDescriptionWidth));
      text.remove_prefix(kDescriptionWidth);
    } else {
      lines.emplace_back(text.substr(0, space));
      text.remove_prefix(space + 1);
    }
  }
  return lines;
}

}  // namespace

bool IsText(std::string_view first_bytes) {
  std::string_view text = first_bytes.substr(0, kTidyReadBytes);
  text = text.substr(0, text.find_last_not_of('\0') + 1);
  if (text.empty() || text.substr(0, kTidyBinaryBytes).find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t controls = 0;
  for (char raw : text) {
    auto c = static_cast<unsigned char>(raw);
    bool text_control = c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0x1B || c == 0x1A;
    if ((c < 32 || c == 127) && !text_control) ++controls;
  }
  return controls * 20 <= text.size();
}

TidyLines::TidyLines(double desc_lines)
    : max_lines_(desc_lines >= 1 ? static_cast<size_t>(std::floor(desc_lines)) : 1) {}

bool TidyLines::Feed(std::string_view bytes) {
  if (!more_) return false;
  bytes = bytes.substr(0, kTidyReadBytes - read_);
  read_ += bytes.size();
  more_ = text_.Feed(bytes, characters_) && read_ < kTidyReadBytes;
  return more_;
}

std::vector<std::string> TidyLines::Finish() {
  more_ = false;
  text_.Finish(characters_);
  // A text padded with byte 0 to its record size is still a text.
  characters_.erase(characters_.find_last_not_of('\0') + 1);
  if (std::string_view(characters_).substr(0, kTidyBinaryBytes).find('\0') !=
      std::string_view::npos) {
    return {};
  }
  return Cut(Squeeze(Clean(characters_)), max_lines_);
}

}  // namespace vz
