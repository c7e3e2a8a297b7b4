// COPY's file work: the destination is either whole and old or whole and new, whatever
// happens half-way, because COPY also replaces the listing and makes its backup.
#ifndef VZ_DOS_COPY_H_
#define VZ_DOS_COPY_H_

#include <string>
#include <vector>

namespace vz {

// Copies the regular files `sources` (joined in order) to `dest` through a temporary sibling
// renamed into place, so `dest` is either whole and old or whole and new. An existing
// `dest` keeps its owner and permission bits; a new one takes those of the first source.
// A durable copy is on disk before it replaces `dest`; one that is not (scratch, in the work
// directory) may share the data of a single source instead.
bool CopyFiles(const std::vector<std::string>& sources, const std::string& dest, bool durable,
               std::string* err);

// A durable copy, the same way, of the whole of the open file `fd`, read from its start: for
// a file that must be copied as it was opened, whatever its name leads to by now.
bool CopyOpenFile(int fd, const std::string& dest, std::string* err);

}  // namespace vz

#endif  // VZ_DOS_COPY_H_
