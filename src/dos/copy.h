// COPY's file work: the destination is either whole and old or whole and new, whatever
// happens half-way, because COPY also replaces the listing and makes its backup.
#ifndef VZ_DOS_COPY_H_
#define VZ_DOS_COPY_H_

#include <string>
#include <vector>

namespace vz {

// Copies the regular files `sources` (joined in order) to `dest` through a temporary sibling
// renamed into place once it is whole and on disk, so `dest` is either whole and old or
// whole and new. Each source is opened once, never through a symbolic link, and read only if
// that open file is regular. An existing `dest` keeps its owner and permission bits; a new
// one takes those of the first source. A single source that already is `dest` is left as it
// is.
bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest, std::string* err);

// A durable copy, the same way, of the whole of the open file `fd`, read from its start: for
// a file that must be copied as it was opened, whatever its name leads to by now.
bool CopyOpenFile(int fd, const std::string& dest, std::string* err);

}  // namespace vz

#endif  // VZ_DOS_COPY_H_
