// With --deep, an archive inside an archive is read by our own readers alone (with --tools
// too): which reader reads a member's bytes is told by its first bytes, as each reader tells
// a listed archive of its kind, and a DOS program may carry an archive after itself.
#ifndef VZ_TOOLS_INNER_H_
#define VZ_TOOLS_INNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "archive/catalog.h"

namespace vz {

// How many first bytes of a member MayBeArchive looks at.
inline constexpr std::size_t kInnerHeadBytes = 32;

// True when a member beginning with `head` may be an archive our readers read (ZIP, ARJ, LZH,
// ARC and PAK, HYP, ZOO, a CP/M library) or a DOS program that may carry one (a
// self-extracting archive): only such a member is decoded whole to be listed.
bool MayBeArchive(std::string_view head);

// Lists the bytes `archive` keeps as the first kind whose reader reads them and gives at least
// one member (a self-extracting ZIP, ARJ or LZH too), into a catalog as MemberCatalog makes
// one (`kept`, `first_wins`: as there); its members of a method no decoder knows are absent.
// nullopt when no reader reads them.
std::optional<MemberCatalog> ListInner(KeptArchive archive, std::uint64_t max_file_bytes,
                                       const std::function<bool(std::string_view name)>& kept,
                                       std::function<int(std::string_view name)> first_wins);

}  // namespace vz

#endif  // VZ_TOOLS_INNER_H_
