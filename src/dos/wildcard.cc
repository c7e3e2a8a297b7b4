// DOS wildcard matching and the directory lister that the built-in commands share, so that
// IF EXIST, COPY and DELF can never disagree about which files a pattern names.
#include "dos/wildcard.h"

#include <algorithm>
#include <cerrno>

#include "dos/ascii.h"
#include "os/descriptors.h"
#include "os/fatal.h"

namespace vz {
namespace {

// Splits at the last dot; no dot means the whole is the base and the extension is empty.
void SplitAtLastDot(std::string_view s, std::string_view* base, std::string_view* ext) {
  const size_t dot = s.rfind('.');
  *base = s.substr(0, dot);
  *ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

// Iterative backtracking: only the latest '*' is ever retried, so a name is scanned a bounded
// number of times per star instead of exploding on patterns like "*A*A*A*B".
bool MatchPart(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      resume = i;
    } else if (p < pat.size() && (pat[p] == '?' || SameAsciiLetter(pat[p], s[i]))) {
      ++p;
      ++i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern)
    : whole_(pattern), has_wildcards_(pattern.find_first_of("*?") != std::string_view::npos) {
  std::string_view base, ext;
  SplitAtLastDot(pattern, &base, &ext);
  base_ = base;
  ext_ = ext;
}

bool Wildcard::Matches(std::string_view name) const {
  if (name == "." || name == "..") return false;
  if (!has_wildcards_) return EqualsIgnoreAsciiCase(whole_, name);
  std::string_view base, ext;
  SplitAtLastDot(name, &base, &ext);
  return MatchPart(base_, base) && MatchPart(ext_, ext);
}

std::vector<DirEntry> ReadDirectory(const std::string& dir) {
  std::vector<DirEntry> entries;
  Dir folder = Dir::OpenToList(dir);
  // The kind by lstat, read from the directory entry when the file system fills it in.
  bool read = folder.valid() && folder.ForEachEntry([&](std::string_view name, ListedType type) {
    if (!type) {
      FileStatus st;
      if (!folder.StatEntry(std::string(name), &st)) return;
      type = st.type;
    }
    entries.push_back(
        {std::string(name), type == FileStatus::Type::kRegular, type == FileStatus::Type::kLink});
  });
  if (!read) FailIfExhausted(errno, "reading the directory " + dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> MatchEntries(const std::vector<DirEntry>& entries, const Wildcard& pattern,
                                      EntryKind kind) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    bool accepted = e.regular || (kind == EntryKind::kRegularOrLink && e.link);
    if (accepted && pattern.Matches(e.name)) names.push_back(e.name);
  }
  return names;
}

std::vector<std::string> ListMatches(const std::string& dir, const Wildcard& pattern,
                                     EntryKind kind) {
  return MatchEntries(ReadDirectory(dir), pattern, kind);
}

}  // namespace vz
