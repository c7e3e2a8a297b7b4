// The run's work directory as the commands see it. The files an entry makes (a member
// decoded, the description file, an UNP file's copy) live in memory, within one bound for the
// whole run; a file beyond it, and every file a tool or a killed run left, is a file of the
// folder start-up made and holds, reached only through that folder's descriptor. The members
// of the last extraction wait under their names until a command needs their bytes, so a
// member is decoded at most once and only when it is read.
#ifndef VZ_DOS_WORK_DIR_H_
#define VZ_DOS_WORK_DIR_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/catalog.h"
#include "dos/wildcard.h"
#include "os/descriptors.h"
#include "os/files.h"

namespace vz {

// The most the files of the work directory hold in memory at once.
inline constexpr std::uint64_t kWorkMemoryBytes = 8ULL << 20;

// One file's bytes: in memory, or in a file of the held folder, named (a tool's, a killed
// run's) or not (bytes beyond the memory bound). Shared by every name a copy gave it, and
// kept while a reader has it open.
class WorkFile {
 public:
  WorkFile(std::shared_ptr<std::uint64_t> memory_used, std::string bytes);
  WorkFile(Fd fd, std::uint64_t size);
  WorkFile(const Dir* folder, std::string name, std::uint64_t size);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  std::uint64_t size() const { return size_; }
  bool in_memory() const { return !on_disk_; }
  std::string_view bytes() const { return bytes_; }
  // The open file for a file on disk, opened at the first need; invalid when it cannot be
  // opened as a regular file (errno set).
  const Fd& Opened();
  // The name it has in the held folder, for a named file; empty otherwise.
  const std::string& disk_name() const { return name_; }
  // The name has been removed from the held folder; the bytes stay while others read them.
  void Unnamed() { name_.clear(); }

 private:
  std::shared_ptr<std::uint64_t> memory_used_;
  std::string bytes_;
  bool on_disk_ = false;
  Fd fd_;
  const Dir* folder_ = nullptr;
  std::string name_;
  std::uint64_t size_ = 0;
};

class WorkDirectory {
 public:
  explicit WorkDirectory(std::uint64_t memory_bound = kWorkMemoryBytes);

  // The folder start-up made and entered, held for the whole run; what a killed run left in
  // it becomes the directory's files. nullptr: none (the directory holds what the commands
  // put in it, in memory).
  void Hold(const Dir* folder);
  const Dir* folder() const { return folder_; }
  // Called before a step that may take long: a member decoded, or a file taken in, beyond
  // the memory bound.
  void BeforeLongStep(std::function<void()> before) { before_long_ = std::move(before); }

  // Of a member whose placed name `prefix` gives a number of bytes, only that many are kept
  // when it is decoded (the rest is decoded only for its check); 0: all of it.
  void KeepPrefix(std::function<std::uint64_t(std::string_view name)> prefix) {
    keep_prefix_ = std::move(prefix);
  }

  // The name a DOS lookup of `dos_name` finds: the name itself, else the first in byte order
  // that equals it but for ASCII case; nullopt when there is none. `regular`: only a
  // regular file counts.
  std::optional<std::string> Find(std::string_view dos_name, bool regular) const;
  // The names that `pattern` matches, in byte order: regular files, or every entry.
  std::vector<std::string> Matching(const Wildcard& pattern, bool regular) const;

  // The bytes of the regular file `name` (as Find gives it). A member still waiting is
  // decoded now; one that fails its check, is cut off by `stop` or passes the bounds is absent
  // from then on and nullptr is returned, as for no such file.
  // `whole`: every byte is kept, whatever KeepPrefix says (an archive inside the archive).
  std::shared_ptr<WorkFile> Read(const std::string& name, const std::function<bool()>& stop,
                                 bool whole = false);
  // Places `file` under `name`, replacing whatever had that name.
  void Put(const std::string& name, std::shared_ptr<WorkFile> file);
  // Removes what has the name; false when the held folder kept it.
  bool Remove(const std::string& name);

  // The members of an extraction: what the last one left of its members is gone.
  void TakeMembers(std::optional<MemberCatalog> catalog);
  // The member that waits next in the first-wins group of `dos_name` (see MemberCatalog)
  // takes the place of what that name finds now; false when none waits.
  bool PromoteNext(std::string_view dos_name);
  // Files a tool has placed in the held folder under these names.
  void TakePlaced(const std::vector<std::string>& names);

  // The names the current archive's members left (members waiting or decoded, files a tool
  // placed), in the order the archive holds them.
  std::vector<std::string> MemberOrder() const;
  // Up to the first `n` bytes of the regular file `name`; a member waiting is decoded only as
  // far as that and stays waiting. Empty when there is no such file or it cannot be read.
  std::string Head(const std::string& name, std::size_t n);
  // The size of the regular file `name`, a member waiting too (as its archive records it).
  std::optional<std::uint64_t> SizeOf(const std::string& name) const;
  // An archive inside the current one (a member decoded here, its bytes kept by `inner`):
  // from now on the names its members leave are the directory's in place of the current
  // archive's, which wait until LeaveArchive; other files stay as they are.
  void EnterArchive(MemberCatalog inner);
  // Back to the archive that held the one entered last; false when none was entered.
  bool LeaveArchive();
  // How many archives inside archives are entered now.
  std::size_t depth() const { return frames_.size(); }
  // Why a member a test asked for was not placed (encrypted, too large, damaged); empty when
  // none of those.
  const std::string& passed_over() const { return passed_over_; }
  // A name a test asked for that a flat extraction passed over is told, as for a member
  // found damaged.
  void NotePassedOver(const Wildcard& pattern);

  // New bytes for a file: in memory while the bound allows, in a file of the held folder
  // with no name beyond it.
  class Writer {
   public:
    // `expected`: the size the bytes will have, where it is known, so that bytes beyond the
    // bound go to disk from the start.
    explicit Writer(WorkDirectory& dir, std::uint64_t expected = 0)
        : dir_(dir), expected_(expected) {}
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // False with the errno in `err`.
    bool Write(std::string_view bytes, int* err);
    std::uint64_t size() const { return size_; }
    std::shared_ptr<WorkFile> Finish();

   private:
    WorkDirectory& dir_;
    std::uint64_t expected_;
    std::string memory_;
    Fd disk_;
    std::uint64_t size_ = 0;
  };

 private:
  friend class Writer;
  enum class State { kWaiting, kFile, kOther };  // a member; a regular file; a link or the like
  struct Entry {
    State state = State::kFile;
    std::size_t member = 0;  // kWaiting: its place in the catalog
    std::shared_ptr<WorkFile> file;
    // Left by the current archive, a member or a tool's file: its place in the archive.
    std::optional<std::size_t> order = std::nullopt;
  };
  // An archive whose inner archive is entered: what it had, waiting to be shown again.
  struct Frame {
    std::optional<MemberCatalog> catalog;
    std::vector<std::pair<std::string, Entry>> left;  // the names its members left
    std::string passed_over;
  };
  // Makes the catalog's members wait under their names, replacing what had them.
  void WaitMembers();
  bool Decode(Entry& entry, const std::string& name, const std::function<bool()>& stop, bool whole);
  // Removes the held folder's file of that name, where the entry is one; false when it stays.
  bool Unlink(const std::string& name, Entry& entry);

  const Dir* folder_ = nullptr;
  std::function<void()> before_long_;
  std::function<std::uint64_t(std::string_view)> keep_prefix_;
  std::uint64_t memory_bound_;
  std::shared_ptr<std::uint64_t> memory_used_ = std::make_shared<std::uint64_t>(0);
  std::map<std::string, Entry, std::less<>> entries_;
  std::optional<MemberCatalog> catalog_;
  std::vector<Frame> frames_;        // the archives the current one lies inside, outermost first
  std::uint64_t decoded_bytes_ = 0;  // of the members of the listed archive and those inside it
  std::string passed_over_;
};

}  // namespace vz

#endif  // VZ_DOS_WORK_DIR_H_
