// With --deep, an archive inside an archive is read by our own readers alone (with --tools
// too): which reader reads a member's bytes is told by its first bytes, as each reader tells
// a listed archive of its kind, and a DOS executable may carry an archive after itself.
#ifndef VZ_TOOLS_INNER_H_
#define VZ_TOOLS_INNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archive/catalog.h"

namespace vz {

// True when a member may be an archive our readers read (ZIP, ARJ, LZH, ARC and PAK, HYP,
// ZOO, a CP/M library) or a DOS executable that carries one after itself (a self-extracting
// archive): only such a member is decoded whole to be listed. `head` gives up to its first
// `n` bytes: its first 32, and of a program its first 64 KB, where the archive after it must
// begin as its reader finds it there.
bool MayBeArchive(const std::function<std::string(std::size_t n)>& head);

// Lists the bytes `archive` keeps as the first kind whose reader reads them and gives at least
// one member (a self-extracting ZIP, ARJ or LZH too), into a catalog as MemberCatalog makes
// one (`kept`, `first_wins`: as there); its members of a method no decoder knows are absent.
// nullopt when no reader reads them.
std::optional<MemberCatalog> ListInner(KeptArchive archive, std::uint64_t max_file_bytes,
                                       const std::function<bool(std::string_view name)>& kept,
                                       std::function<int(std::string_view name)> first_wins);

}  // namespace vz

#endif  // VZ_TOOLS_INNER_H_
