// DOS wildcards for the built-in commands (IF EXIST, COPY, DELF): the patterns a DOS user
// writes must pick the same files here, on a file system that keeps case and has no 8.3 form.
#ifndef VZ_DOS_WILDCARD_H_
#define VZ_DOS_WILDCARD_H_

#include <string>
#include <string_view>
#include <vector>

namespace vz {

// A pattern compiled once and matched against many directory entries. '*' (any run) and '?'
// (exactly one character) work within the name part and within the extension part, each split
// at its last dot; a name without a dot has an empty extension, so "*.*" matches every name.
// Case is ignored for ASCII letters. "." and ".." never match. A pattern without wildcards
// matches only its own name (case aside).
class Wildcard {
 public:
  explicit Wildcard(std::string_view pattern);
  bool Matches(std::string_view name) const;
  bool HasWildcards() const { return has_wildcards_; }

 private:
  std::string whole_;
  std::string base_;  // before the last dot of whole_, or all of it
  std::string ext_;   // after the last dot, or empty
  bool has_wildcards_ = false;
};

enum class EntryKind {
  kRegular,        // regular files by lstat: what may be read or copied
  kRegularOrLink,  // regular files and symbolic links, never directories: what may be deleted
};

// One name of a directory with its kind by lstat.
struct DirEntry {
  std::string name;
  bool regular = false;
  bool link = false;
};

// Every name in `dir` (not "." or ".."), sorted in byte order; empty when `dir` cannot be
// read. Links are never followed, so a link to a directory or to a device is no regular file.
std::vector<DirEntry> ReadDirectory(const std::string& dir);

// The names of one reading that match, in byte order.
std::vector<std::string> MatchEntries(const std::vector<DirEntry>& entries, const Wildcard& pattern,
                                      EntryKind kind);

// The names in `dir` that match, sorted in byte order: one reading, matched.
std::vector<std::string> ListMatches(const std::string& dir, const Wildcard& pattern,
                                     EntryKind kind);

}  // namespace vz

#endif  // VZ_DOS_WILDCARD_H_
