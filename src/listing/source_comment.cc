// A scan of the file's first bytes that steps over the language's string literals, so that a
// comment mark inside a string is no comment; no recursion, one pass.
#include "listing/source_comment.h"

#include <algorithm>
#include <vector>

namespace vz {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps one line of a comment: its ends trimmed, the mark characters `marks` drawn at its
// ends dropped, and nothing at all when what is left holds no letter or digit (a rule or a
// box's edge).
void KeepLine(std::string_view line, std::string_view marks, std::string* out) {
  auto trim = [&](std::string_view extra) {
    std::string drop = std::string(" \t\r\f\x1A") + std::string(extra);
    std::size_t first = line.find_first_not_of(drop);
    if (first == std::string_view::npos) {
      line = {};
      return;
    }
    line = line.substr(first, line.find_last_not_of(drop) - first + 1);
  };
  trim("");
  bool blank = line.empty();
  trim(marks);
  // A blank line is kept, as the builder reads lines; a drawn one goes.
  if (!blank &&
      std::none_of(line.begin(), line.end(), [](char c) { return IsLetter(c) || IsDigit(c); })) {
    return;
  }
  out->append(line);
  out->append("\r\n");
}

// The text between `open` (at `at`) and `close`, one line at a time.
std::string Block(std::string_view s, std::size_t at, std::string_view close,
                  std::string_view marks) {
  std::size_t end = s.find(close, at);
  std::string_view body = s.substr(at, end == std::string_view::npos ? s.size() - at : end - at);
  std::string out;
  for (std::size_t from = 0; from <= body.size();) {
    std::size_t nl = std::min(body.find('\n', from), body.size());
    KeepLine(body.substr(from, nl - from), marks, &out);
    from = nl + 1;
  }
  return out;
}

// The lines of `s` with their ends of line.
std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < s.size();) {
    std::size_t nl = std::min(s.find('\n', from), s.size());
    lines.push_back(s.substr(from, nl - from));
    from = nl + 1;
  }
  return lines;
}

// The comment of a line of a line-comment language, its mark dropped; nullopt for no comment
// line.
std::optional<std::string_view> LineComment(std::string_view line, CommentMarks marks) {
  std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  line.remove_prefix(first);
  switch (marks) {
    case CommentMarks::kC:
      if (line.starts_with("//")) return line.substr(2);
      return std::nullopt;
    case CommentMarks::kAssembler:
      if (line.starts_with(";")) return line.substr(1);
      return std::nullopt;
    case CommentMarks::kDbase:
      if (line.starts_with("&&")) return line.substr(2);
      if (line.starts_with("*")) return line.substr(1);
      return std::nullopt;
    case CommentMarks::kBasic: {
      // A line number may stand before the mark.
      std::size_t digits = 0;
      while (digits < line.size() && IsDigit(line[digits])) ++digits;
      if (digits > 0) {
        line.remove_prefix(digits);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      }
      if (line.starts_with("'")) return line.substr(1);
      if (line.size() >= 3 && EqualsIgnoringCase(line.substr(0, 3), "REM") &&
          (line.size() == 3 || (!IsLetter(line[3]) && !IsDigit(line[3])))) {
        return line.substr(3);
      }
      return std::nullopt;
    }
    case CommentMarks::kPascal:
      return std::nullopt;
  }
  return std::nullopt;
}

// The first run of comment lines.
std::string FirstLineComments(std::string_view s, CommentMarks marks, std::string_view drawn) {
  std::string out;
  bool in = false;
  for (std::string_view line : Lines(s)) {
    std::optional<std::string_view> comment = LineComment(line, marks);
    if (!comment) {
      if (in) break;
      continue;
    }
    in = true;
    KeepLine(*comment, drawn, &out);
  }
  return out;
}

// C and Pascal: the first block or line comment outside a string literal.
std::string FirstDelimited(std::string_view s, CommentMarks marks) {
  bool c = marks == CommentMarks::kC;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (c && (ch == '"' || ch == '\'')) {
      for (++i; i < s.size() && s[i] != ch && s[i] != '\n'; ++i) {
        if (s[i] == '\\') ++i;
      }
      continue;
    }
    if (!c && ch == '\'') {
      for (++i; i < s.size() && s[i] != '\'' && s[i] != '\n'; ++i) {
      }
      continue;
    }
    std::string_view rest = s.substr(i);
    if (c && rest.starts_with("/*")) return Block(s, i + 2, "*/", "*/");
    if (c && rest.starts_with("//")) return FirstLineComments(s.substr(i), marks, "/");
    // {$...} and (*$...*) are directives to the compiler, no comments.
    if (!c && rest.starts_with("{") && !rest.starts_with("{$")) return Block(s, i + 1, "}", "*");
    if (!c && rest.starts_with("(*") && !rest.starts_with("(*$")) {
      return Block(s, i + 2, "*)", "*");
    }
    if (!c && rest.starts_with("{$")) {
      std::size_t end = s.find('}', i);
      if (end == std::string_view::npos) break;
      i = end;
    }
  }
  return {};
}

}  // namespace

std::optional<CommentMarks> SourceMarks(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view extension = file_name.substr(dot + 1);
  for (const SourceKind& kind : kSourceKinds) {
    if (EqualsIgnoringCase(extension, kind.extension)) return kind.marks;
  }
  return std::nullopt;
}

std::string OpeningComment(std::string_view source, CommentMarks marks) {
  source = source.substr(0, kSourceReadBytes);
  std::string comment;
  switch (marks) {
    case CommentMarks::kC:
    case CommentMarks::kPascal:
      comment = FirstDelimited(source, marks);
      break;
    case CommentMarks::kAssembler:
      comment = FirstLineComments(source, marks, ";*-=");
      break;
    case CommentMarks::kBasic:
      comment = FirstLineComments(source, marks, "'*-=");
      break;
    case CommentMarks::kDbase:
      comment = FirstLineComments(source, marks, "*&-=");
      break;
  }
  // Blank lines before the text and after it say nothing.
  std::size_t first = comment.find_first_not_of("\r\n");
  if (first == std::string::npos) return {};
  comment.erase(0, first);
  comment.erase(comment.find_last_not_of("\r\n") + 1);
  return comment + "\r\n";
}

std::size_t CountLetters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsLetter));
}

}  // namespace vz
