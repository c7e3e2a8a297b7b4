// Whether the bytes are a text at all is judged beside the rest, on the bytes as they come.
// The text's characters first (Ctrl-Z ends, UTF-8 becomes CP437), then the line rules (CR goes,
// LF ends a line), then escape sequences, then the control codes, then the wrap of a long line
// at its last space within 45 columns.
#include "listing/diz.h"

#include <cmath>

namespace vz {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kCtrlZ = 26;

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

void TrimRight(std::string& s) { s.erase(s.find_last_not_of(' ') + 1); }

}  // namespace

DizLines::DizLines(double desc_lines)
    : max_lines_(desc_lines >= 1 ? static_cast<size_t>(std::floor(desc_lines)) : 1) {}

bool DizLines::Feed(std::string_view bytes) {
  if (read_ >= kDizReadBytes) return false;
  bytes = bytes.substr(0, kDizReadBytes - read_);
  read_ += bytes.size();
  bool room = read_ < kDizReadBytes;
  Judge(bytes);
  if (Full(state_)) return judging_ && room;
  characters_.clear();
  bool more = text_.Feed(bytes, characters_);
  if (!more) text_.Finish(characters_);
  Lay(characters_);
  return more && room && (judging_ || !Full(state_));
}

void DizLines::Judge(std::string_view bytes) {
  for (char raw : bytes) {
    if (!judging_) return;
    auto c = static_cast<unsigned char>(raw);
    if (c == kCtrlZ) {
      judging_ = false;
      return;
    }
    if (c == 0) binary_ = true;
    bool text_control = c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == kEsc;
    if ((c < 32 || c == 127) && !text_control) ++controls_;
    judging_ = ++judged_ < kDizJudgedBytes;
  }
}

std::vector<std::string> DizLines::Finish() {
  if (binary_ || controls_ * 20 > judged_) return {};
  characters_.clear();
  text_.Finish(characters_);
  Lay(characters_);
  EndEscape(false);
  EndLine(state_);
  std::vector<std::string>& lines = state_.lines;
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return std::move(lines);
}

// The text's characters: CR goes, LF ends a line, and every other one is taken.
void DizLines::Lay(std::string_view characters) {
  for (char raw : characters) {
    if (Full(state_)) return;
    auto c = static_cast<unsigned char>(raw);
    if (c == '\r') continue;
    if (c == '\n') {
      EndEscape(false);
      EndLine(state_);
      continue;
    }
    Take(c);
  }
}

// One byte of a line: it opens, continues or closes an escape sequence, or is shown.
void DizLines::Take(unsigned char c) {
  switch (escape_) {
    case Escape::kNone:
      if (c == kEsc) {
        escape_ = Escape::kStarted;
      } else {
        Put(state_, c);
      }
      return;
    case Escape::kStarted:
      if (c == '[') {
        escape_ = Escape::kParameters;
        shown_.lines.clear();
        shown_.kept_before = Kept(state_);
        shown_.line = state_.line;
        shown_.continued = state_.continued;
        shown_.empties_held = state_.empties_held;
        Put(shown_, c);
        return;
      }
      break;
    case Escape::kParameters:
      if (InRange(c, 48, 63)) {
        Put(shown_, c);
        return;
      }
      [[fallthrough]];
    case Escape::kIntermediates:
      if (InRange(c, 32, 47)) {
        escape_ = Escape::kIntermediates;
        Put(shown_, c);
        return;
      }
      if (InRange(c, 64, 126)) {
        EndEscape(true);
        return;
      }
      break;
  }
  // The sequence is not whole: its byte 27 alone is removed, and `c` starts afresh.
  EndEscape(false);
  Take(c);
}

// A whole sequence leaves no trace; of one that is not whole, only the byte 27 goes.
void DizLines::EndEscape(bool whole) {
  bool shown = escape_ == Escape::kParameters || escape_ == Escape::kIntermediates;
  escape_ = Escape::kNone;
  if (!shown || whole) return;
  for (std::string& line : shown_.lines) state_.lines.push_back(std::move(line));
  state_.line.swap(shown_.line);
  state_.continued = shown_.continued;
  state_.empties_held = shown_.empties_held;
}

void DizLines::Put(State& s, unsigned char c) const {
  if (Full(s)) return;
  if (c < 32 || c == 127) c = ' ';
  if (c == ' ') {
    // A rest starts at its first character; past column 46 more spaces change nothing,
    // since every character before them stays below column 46.
    if ((s.continued && s.line.empty()) || s.line.size() > kDescriptionWidth) return;
    s.line += ' ';
    return;
  }
  s.line += static_cast<char>(c);
  if (s.line.size() > kDescriptionWidth) Wrap(s);
}

// The line has a character past column 45: it is cut at its last space within 45 columns
// that follows its first character, else after 45 columns.
void DizLines::Wrap(State& s) const {
  size_t first = s.line.find_first_not_of(' ');
  size_t cut = kDescriptionWidth;
  while (cut > first && s.line[cut] != ' ') --cut;
  bool at_space = cut > first;
  if (!at_space) cut = kDescriptionWidth;
  std::string head = s.line.substr(0, cut);
  std::string rest = s.line.substr(at_space ? cut + 1 : cut);
  TrimRight(head);
  Keep(s, std::move(head));
  rest.erase(0, rest.find_first_not_of(' '));
  s.line = std::move(rest);
  s.continued = true;
}

void DizLines::EndLine(State& s) const {
  TrimRight(s.line);
  if (!(s.continued && s.line.empty())) Keep(s, std::move(s.line));
  s.line.clear();
  s.continued = false;
}

// Empty lines before the first line with text are dropped; those after it wait for the
// next line with text, so empty lines at the end are never kept.
void DizLines::Keep(State& s, std::string text) const {
  if (text.empty()) {
    if (Kept(s) > 0) ++s.empties_held;
    return;
  }
  for (; s.empties_held > 0 && !Full(s); --s.empties_held) s.lines.emplace_back();
  s.empties_held = 0;
  if (!Full(s)) s.lines.push_back(std::move(text));
}

}  // namespace vz
