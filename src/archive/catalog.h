// The members of the archive the run extracts now, as one of our readers listed them: what a
// flat extraction would leave, listed once, each decoded only when the work directory is
// asked for its name, so an entry decodes just the text it is described from.
#ifndef VZ_ARCHIVE_CATALOG_H_
#define VZ_ARCHIVE_CATALOG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"
#include "os/descriptors.h"

namespace vz {

// The archive a catalog reads its members from, kept as long as the catalog lives: an open
// file, or bytes that `keeper` keeps readable (a file the work directory holds).
struct KeptArchive {
  KeptArchive() = default;
  explicit KeptArchive(Fd open_file) : file(std::move(open_file)) {}
  // An open file of the size its opener saw.
  KeptArchive(Fd open_file, std::uint64_t seen_size)
      : file(std::move(open_file)), size(seen_size) {}
  KeptArchive(ArchiveBytes bytes, std::shared_ptr<const void> holder)
      : held(bytes), keeper(std::move(holder)) {}

  Fd file;
  std::optional<std::uint64_t> size;  // of `file`, where its opener saw it
  std::optional<ArchiveBytes> held;   // when set, what is read in place of `file`
  std::shared_ptr<const void> keeper;

  ArchiveBytes bytes() const {
    if (held) return *held;
    return size ? ArchiveBytes(file, *size) : ArchiveBytes(file);
  }
};

class MemberCatalog {
 public:
  // Lists `archive` with `reader`. The members kept are the ones extracting the archive flat
  // would leave as plain files: a plain name, not encrypted, under the size bound, of a method
  // a decoder (ours, or for now the kind's tool) knows; a later
  // member of a name replaces an earlier one. When `kept` is given, only the members whose
  // names it accepts (the names a search may ask for) are kept; the others are counted and
  // forgotten, so an archive of any number of members takes the memory of those alone.
  // `first_wins` makes the exception: it gives a name a group (0 and up; -1 for none), and of
  // the members whose names fall in one group the one in the archive's top folder wins, then
  // the least deep, then the first; the others wait, in that order, for PromoteNext.
  MemberCatalog(const ArchiveReader& reader, KeptArchive archive, std::uint64_t max_file_bytes,
                const std::function<bool(std::string_view name)>& kept = nullptr,
                std::function<int(std::string_view name)> first_wins = nullptr);
  MemberCatalog(MemberCatalog&&) = default;
  MemberCatalog& operator=(MemberCatalog&&) = default;

  ListStatus status() const { return status_; }
  // Every member the archive listed, kept or not.
  std::uint64_t listed() const { return listed_; }
  // Members kept that were passed over for being encrypted.
  std::uint64_t encrypted() const { return encrypted_; }
  // True when a member that would be kept is of a method our decoders do not know and its
  // reader names none (HYP's compressed members of other versions), for the notice.
  bool undecodable() const { return undecodable_; }
  // True when extracting the archive flat would place no file, kept or not.
  bool empty() const { return !placeable_; }
  // True when a member's stored name, kept or not, would lead out of the folder it is
  // extracted in (a ".." part, or a name from the root or a drive).
  bool leaves_folder() const { return leaves_folder_; }

  // The members extracting the archive flat would leave, one per name (the last member of
  // that name, but for a first-wins group), in the order the archive holds them; then those
  // PromoteNext brought forward.
  const std::vector<ArchiveMember>& members() const { return members_; }
  // Decodes one of them into `out`, checking it as the reader does.
  DecodeStatus Decode(const ArchiveMember& member, const ByteOutput& out) const {
    return reader_->decode(archive_.bytes(), member, out);
  }
  // Why a flat extraction passed over a name that `wanted` accepts, for the operator: the
  // member was encrypted, too large or of a method no decoder knows; empty when it passed
  // over none.
  std::string PassedOver(const std::function<bool(std::string_view name)>& wanted) const;

  // The members of a method our decoders do not know are absent from now on.
  void DropUndecodable();

  // The next member that waits in the first-wins group of `name`, appended to members(): its
  // place there; nullopt when none waits.
  std::optional<std::size_t> PromoteNext(std::string_view name);

 private:
  const ArchiveReader* reader_;
  KeptArchive archive_;
  ListStatus status_ = ListStatus::kRead;
  std::uint64_t listed_ = 0;
  std::uint64_t encrypted_ = 0;
  bool undecodable_ = false;
  bool placeable_ = false;  // a member would be placed
  bool leaves_folder_ = false;
  bool decodable_placeable_ = false;  // one of them is of a method our decoders know
  std::vector<ArchiveMember> members_;
  std::function<int(std::string_view name)> first_wins_;
  // Of each first-wins group, the members after the one placed, the best last.
  std::vector<std::pair<int, std::vector<ArchiveMember>>> waiting_;
  // Names a flat extraction passes over, with the reason (encrypted, too large, no decoder).
  std::vector<std::pair<std::string, std::string>> skipped_;
};

// True when a stored name would lead out of the folder it is extracted in: a ".." part, or a
// name from the root ("/X", "\\X") or a drive ("C:X").
bool LeavesFolder(std::string_view stored);

// True when `name` can be a file of its own in one folder: not empty, no `/`, no NUL, not
// "." or "..".
bool IsPlacedName(std::string_view name);

}  // namespace vz

#endif  // VZ_ARCHIVE_CATALOG_H_
