// Case-insensitive lookup of DOS paths. Each component costs one lstat when written in the
// file's own case and one pass over its directory otherwise; nothing is cached, because the
// extractors and the built-in commands change the directories between calls.
#include "dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <utility>

#include "dos/ascii.h"

namespace vz {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A NUL would cut the name short at the system call, so such a path names nothing.
bool Usable(std::string_view p) {
  if (p.empty() || p.find('\0') != std::string_view::npos) return false;
  return !(p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':');
}

void Join(std::string_view comp, std::string* host) {
  if (!host->empty() && host->back() != '/') host->push_back('/');
  host->append(comp);
}

const char* DirOf(const std::string& host) { return host.empty() ? "." : host.c_str(); }

// The first name in byte order that equals `comp` but for ASCII case.
bool FindCaseInsensitive(const std::string& dir, std::string_view comp, std::string* found) {
  DIR* d = opendir(DirOf(dir));
  if (d == nullptr) return false;
  found->clear();
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == ".." || !EqualsIgnoreAsciiCase(name, comp)) continue;
    if (found->empty() || name < *found) found->assign(name);
  }
  closedir(d);
  return !found->empty();
}

// Appends the host name of `comp` to `host`; when there is none, `host` is left as it was.
// Whatever made the exact lstat fail (no such name, or `host` no directory), the scan finds
// the name or fails the same way.
bool AppendExisting(std::string_view comp, std::string* host) {
  const size_t keep = host->size();
  Join(comp, host);
  struct stat st;
  if (lstat(host->c_str(), &st) == 0) return true;
  host->resize(keep);
  std::string found;
  if (!FindCaseInsensitive(*host, comp, &found)) return false;
  Join(found, host);
  return true;
}

// Follows every component of `text` from `host`, which is "/" or empty (current directory).
bool AppendAll(std::string_view text, std::string* host) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > i && !AppendExisting(text.substr(i, end - i), host)) return false;
    i = end + 1;
  }
  return true;
}

struct Parts {
  std::string_view dir;   // up to and including the last separator; may be empty
  std::string_view last;  // after it
};

Parts SplitLast(std::string_view p) {
  size_t i = p.size();
  while (i > 0 && !IsSeparator(p[i - 1])) --i;
  return {p.substr(0, i), p.substr(i)};
}

// The host path of a directory part, empty meaning the current directory.
std::optional<std::string> ResolveDir(std::string_view dir) {
  std::string host = !dir.empty() && IsSeparator(dir[0]) ? "/" : "";
  if (!AppendAll(dir, &host)) return std::nullopt;
  struct stat st;
  if (stat(DirOf(host), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return host;
}

}  // namespace

std::optional<std::string> ResolveExisting(std::string_view dos_path) {
  if (!Usable(dos_path)) return std::nullopt;
  std::string host = IsSeparator(dos_path[0]) ? "/" : "";
  if (!AppendAll(dos_path, &host)) return std::nullopt;
  return host;
}

std::optional<std::string> ResolveForCreate(std::string_view dos_path) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  if (parts.last.empty() || parts.last == "." || parts.last == "..") return std::nullopt;
  std::optional<std::string> host = ResolveDir(parts.dir);
  if (!host) return std::nullopt;
  if (!AppendExisting(parts.last, &*host)) Join(parts.last, &*host);
  return host;
}

std::optional<DirAndName> SplitForPattern(std::string_view dos_path) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  std::optional<std::string> host = ResolveDir(parts.dir);
  if (!host) return std::nullopt;
  if (host->empty()) host->assign(".");
  return DirAndName{std::move(*host), std::string(parts.last)};
}

}  // namespace vz
