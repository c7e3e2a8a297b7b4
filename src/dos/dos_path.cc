// Case-insensitive lookup of DOS paths. Each component costs one lstat when written in the
// file's own case and one pass over its directory otherwise, or, through a cache, a few
// calls on the directory while it has not changed since it was read.
#include "dos/dos_path.h"

#include <algorithm>
#include <utility>

#include "dos/ascii.h"
#include "os/descriptors.h"
#include "os/fatal.h"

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

// The first name in byte order of `folder` that equals `comp` but for ASCII case.
bool Scan(const Dir& folder, const std::string& shown, std::string_view comp, std::string* found) {
  found->clear();
  bool read = folder.valid() && folder.ForEachEntry([&](std::string_view name, ListedType) {
    if (EqualsIgnoreAsciiCase(name, comp) && (found->empty() || name < *found)) {
      found->assign(name);
    }
  });
  if (!read) FailIfExhausted(errno, "reading the directory " + shown);
  return !found->empty();
}

bool FindCaseInsensitive(const std::string& dir, std::string_view comp, std::string* found) {
  return Scan(Dir::OpenToList(DirOf(dir)), DirOf(dir), comp, found);
}

// The spots kept of all folders together, 12 bytes each however long the name: a folder
// that would pass it is not kept, and a lookup in it of a name written neither in the
// file's own case nor in upper case scans it.
constexpr size_t kMaxKeptSpots = 2000000;
constexpr size_t kMaxKeptFolders = 8;
constexpr size_t kMaxResolvedDirs = 64;
// Names that share a hash are read one at a time up to this many; for more, the folder is
// scanned.
constexpr std::ptrdiff_t kMaxSpotReads = 8;

char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string Upper(std::string_view s) {
  std::string up(s);
  for (char& c : up) c = UpperOf(c);
  return up;
}

bool HasLower(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Appends the host name of `comp` to `host`; when there is none, `host` is left as it was.
// Whatever made the exact lstat fail (no such name, or `host` no directory), the scan finds
// the name or fails the same way.
bool AppendExisting(std::string_view comp, std::string* host, NameCache* cache) {
  const size_t keep = host->size();
  Join(comp, host);
  FileStatus st;
  if (StatNoFollow(*host, &st)) return true;
  host->resize(keep);
  std::string found;
  if (cache != nullptr ? !cache->Find(*host, comp, &found)
                       : !FindCaseInsensitive(*host, comp, &found)) {
    return false;
  }
  Join(found, host);
  return true;
}

// Follows every component of `text` from `host`, which is "/" or empty (current directory).
// "." and ".." are in every folder: one that more components follow is taken as written,
// since looking up what follows fails the same way where it leads to no folder.
bool AppendAll(std::string_view text, std::string* host, NameCache* cache) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view comp = text.substr(i, end - i);
    if (end < text.size() && (comp == "." || comp == "..")) {
      Join(comp, host);
    } else if (end > i && !AppendExisting(comp, host, cache)) {
      return false;
    }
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
std::optional<std::string> ResolveDir(std::string_view dir, NameCache* cache) {
  std::string host = !dir.empty() && IsSeparator(dir[0]) ? "/" : "";
  if (!AppendAll(dir, &host, cache)) return std::nullopt;
  if (host.empty()) return host;  // the current directory
  FileStatus st;
  if (!StatFollow(host, &st) || st.type != FileStatus::Type::kDirectory) {
    return std::nullopt;
  }
  return host;
}

// The same through the cache, where there is one.
std::optional<std::string> FolderOf(std::string_view dir, NameCache* cache) {
  return cache != nullptr ? cache->Folder(dir) : ResolveDir(dir, nullptr);
}

}  // namespace

NameCache::NameCache()
    : seed_(static_cast<std::uint64_t>(CoarseClockNs()) * 0x9e3779b97f4a7c15ULL) {}

std::uint32_t NameCache::Hash(std::string_view name) const {
  std::uint64_t h = seed_ ^ 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<unsigned char>(UpperOf(c));
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

// The upper case is the first in byte order of the names that differ only in case, so one
// look for it answers wherever it is there, and a kept folder need not hold it. A name
// written in upper case was looked for already.
bool NameCache::Find(const std::string& dir, std::string_view comp, std::string* found) {
  const std::string& key = dir.empty() ? std::string(".") : dir;
  found->clear();
  Dir folder = Dir::OpenToList(key);
  FileStatus st;
  if (!folder.valid() || !folder.Stat(&st)) {
    FailIfExhausted(errno, "reading the directory " + key);
    return false;
  }
  const std::string upper = Upper(comp);
  FileStatus entry;
  if (upper != comp && folder.StatEntry(upper, &entry)) {
    found->assign(upper);
    return true;
  }
  auto it = folders_.find(key);
  if (it != folders_.end()) {
    if (it->second.stamp == st.Stamp()) {
      std::optional<bool> kept = FindKept(folder, key, it->second, comp, found);
      if (kept) return *kept;
    }
    kept_spots_ -= it->second.spots.size();
    folders_.erase(it);
  }
  return ReadAndKeep(folder, key, comp, found);
}

// Each name of the hash is read where the folder listed it; nullopt where another is there
// now (the folder is read again).
std::optional<bool> NameCache::FindKept(const Dir& folder, const std::string& key, const Kept& kept,
                                        std::string_view comp, std::string* found) const {
  const std::uint32_t hash = Hash(comp);
  auto [first, last] =
      std::equal_range(kept.spots.begin(), kept.spots.end(), Spot{hash, 0, 0},
                       [](const Spot& a, const Spot& b) { return a.hash < b.hash; });
  if (last - first > kMaxSpotReads) return Scan(folder, key, comp, found);
  std::string name;
  for (auto spot = first; spot != last; ++spot) {
    Dir::ListedAt at = (Dir::ListedAt{spot->at_high} << 32) | spot->at_low;
    if (!folder.EntryAt(at, &name) || name.empty() || Hash(name) != hash) return std::nullopt;
    if (EqualsIgnoreAsciiCase(name, comp) && (found->empty() || name < *found)) {
      found->assign(name);
    }
  }
  return !found->empty();
}

// A folder read no later than it last changed may change again within the same tick of the
// clock that stamps it, unseen: it is not kept. The change time counts too, since only the
// kernel sets it. The first reading is kept, so a large folder is read once; one seen to
// change while it was read is only scanned, never sorted in vain.
bool NameCache::ReadAndKeep(const Dir& folder, const std::string& key, std::string_view comp,
                            std::string* found) {
  const long long read_at = CoarseClockNs();
  std::vector<Spot> spots;
  bool keep = true;
  bool read = folder.ForEachEntryAt([&](std::string_view name, Dir::ListedAt at) {
    if (EqualsIgnoreAsciiCase(name, comp) && (found->empty() || name < *found)) {
      found->assign(name);
    }
    if (!keep || !HasLower(name)) return;
    if (spots.size() >= kMaxKeptSpots) {
      keep = false;
      std::vector<Spot>().swap(spots);
      return;
    }
    spots.push_back(
        Spot{Hash(name), static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at >> 32)});
  });
  if (!read) FailIfExhausted(errno, "reading the directory " + key);
  FileStatus st;
  if (read && keep && folder.Stat(&st) && st.mtime_ns < read_at && st.ctime_ns < read_at) {
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b) { return a.hash < b.hash; });
    if (folders_.size() >= kMaxKeptFolders || kept_spots_ + spots.size() > kMaxKeptSpots) {
      folders_.clear();
      kept_spots_ = 0;
    }
    kept_spots_ += spots.size();
    folders_[key] = Kept{st.Stamp(), std::move(spots)};
  }
  return !found->empty();
}

// A relative part is found again from another current directory; the folders themselves
// are taken as found for the run.
std::optional<std::string> NameCache::Folder(std::string_view dos_dir) {
  if (dos_dir.empty()) return std::string();
  const bool relative = !IsSeparator(dos_dir[0]);
  FileStatus cwd;
  if (relative && current_) cwd.id = *current_;
  if (relative && !current_ && !StatFollow(".", &cwd)) return std::nullopt;
  const FileId from = relative ? cwd.id : FileId{};
  auto it = dirs_.find(dos_dir);
  if (it != dirs_.end() && it->second.from == from) return it->second.host;
  std::optional<std::string> host = ResolveDir(dos_dir, this);
  if (!host) return std::nullopt;
  if (dirs_.size() >= kMaxResolvedDirs) dirs_.clear();
  dirs_[std::string(dos_dir)] = Resolved{*host, from};
  return host;
}

std::optional<std::string> ResolveExisting(std::string_view dos_path, NameCache* cache) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  if (cache != nullptr && !parts.dir.empty() && !parts.last.empty()) {
    std::optional<std::string> host = cache->Folder(parts.dir);
    if (!host || !AppendAll(parts.last, &*host, cache)) return std::nullopt;
    return host;
  }
  std::string host = IsSeparator(dos_path[0]) ? "/" : "";
  if (!AppendAll(dos_path, &host, cache)) return std::nullopt;
  return host;
}

std::optional<std::string> ResolveAsWritten(std::string_view dos_path, NameCache* cache) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  if (parts.last.empty() || parts.last == "." || parts.last == "..") return std::nullopt;
  std::optional<std::string> host = FolderOf(parts.dir, cache);
  if (host) Join(parts.last, &*host);
  return host;
}

std::optional<std::string> ResolveForCreate(std::string_view dos_path, NameCache* cache) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  if (parts.last.empty() || parts.last == "." || parts.last == "..") return std::nullopt;
  std::optional<std::string> host = FolderOf(parts.dir, cache);
  if (!host) return std::nullopt;
  if (!AppendExisting(parts.last, &*host, cache)) Join(parts.last, &*host);
  return host;
}

std::optional<DirAndName> SplitForPattern(std::string_view dos_path, NameCache* cache) {
  if (!Usable(dos_path)) return std::nullopt;
  const Parts parts = SplitLast(dos_path);
  std::optional<std::string> host = FolderOf(parts.dir, cache);
  if (!host) return std::nullopt;
  if (host->empty()) host->assign(".");
  return DirAndName{std::move(*host), std::string(parts.last)};
}

}  // namespace vz
