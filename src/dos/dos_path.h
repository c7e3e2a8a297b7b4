// DOS file names on a case-sensitive Linux file system: the listing, the command lines and
// the archives all write names the DOS way (any case, '\' between components), and each must
// find the one host file that DOS would have found.
#ifndef VZ_DOS_DOS_PATH_H_
#define VZ_DOS_DOS_PATH_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/files.h"

namespace vz {

class Dir;

// What lookups learnt, kept for the run: the host folder each directory part of a path
// leads to, found once (a relative one again from another current directory); and, for the
// folders they had to read, while each stays unchanged, where it lists each name in a case
// other than upper: a download folder of any size whose case differs from the listing's is
// read once, and again only after something in it has changed, and each lookup then reads
// one or two entries of it.
class NameCache {
 public:
  NameCache();
  // The first name in byte order in the directory `dir` (host path, "" for the current
  // one) that equals `comp` but for ASCII case, where the caller has found no name `comp`
  // as written.
  bool Find(const std::string& dir, std::string_view comp, std::string* found);
  // The host path of the folder a directory part (up to and including its last separator)
  // names, "" for the current directory; nullopt when it names none.
  std::optional<std::string> Folder(std::string_view dos_dir);
  // The current directory is the folder `id` until told otherwise (nullopt: ask the system
  // each time), so that a relative part found from it needs no look at ".".
  void SetCurrent(std::optional<FileId> id) { current_ = id; }

 private:
  // A name of a kept folder: the hash of its upper case, and where the folder lists it (two
  // halves, so that a spot takes 12 bytes).
  struct Spot {
    std::uint32_t hash, at_low, at_high;
  };
  struct Kept {
    FileStamp stamp;          // the folder when its names were read
    std::vector<Spot> spots;  // by hash
  };
  struct Resolved {
    std::string host;
    FileId from;  // the current directory it was found from, for a relative part
  };

  std::uint32_t Hash(std::string_view name) const;
  bool ReadAndKeep(const Dir& folder, const std::string& key, std::string_view comp,
                   std::string* found);
  std::optional<bool> FindKept(const Dir& folder, const std::string& key, const Kept& kept,
                               std::string_view comp, std::string* found) const;

  std::map<std::string, Kept> folders_;
  std::size_t kept_spots_ = 0;
  std::map<std::string, Resolved, std::less<>> dirs_;
  // Hashes of names differ from run to run, so that no one can make names that collide.
  std::uint64_t seed_;
  std::optional<FileId> current_;
};

// A DOS path names its components with '\' or '/' between them; a leading one means the root.
// A drive prefix ("D:", "d:\x") names nothing here: every function below returns nullopt for
// it, as for a missing file. Empty components are skipped; "." and ".." keep their meaning.
// A relative path starts at the current directory and gives a relative host path.
//
// Each component of an existing path is found without regard to ASCII case: an exact match
// wins, otherwise the first match in byte order of the directory's names. Directory
// components may be symbolic links; the last component is found by its name alone and never
// followed, so the caller decides by lstat what kind of file it is.
// With `cache`, directories are read through it.
std::optional<std::string> ResolveExisting(std::string_view dos_path, NameCache* cache = nullptr);

// For a file opened by a call that tries its name as written first: the directory part found
// as above, the last component as written. nullopt when the directory part is missing or the
// last component is empty, "." or "..".
std::optional<std::string> ResolveAsWritten(std::string_view dos_path, NameCache* cache = nullptr);

// For a file about to be created or replaced: the directory part must exist (found as above);
// the last component is the existing match if there is one (which may be a link: replace it,
// do not write through it), else the name as written. nullopt when the directory part is
// missing or the last component is empty, "." or "..".
std::optional<std::string> ResolveForCreate(std::string_view dos_path, NameCache* cache = nullptr);

// For wildcards: "WORK\*.*" gives the host path of WORK and "*.*"; "*.TXT" gives "." and
// "*.TXT". nullopt when the directory part does not name a directory.
struct DirAndName {
  std::string dir;
  std::string name;
};
std::optional<DirAndName> SplitForPattern(std::string_view dos_path, NameCache* cache = nullptr);

}  // namespace vz

#endif  // VZ_DOS_DOS_PATH_H_
