// Our own command interpreter for the DOS command lines the run hands its gateway: it
// carries them out in-process. No line ever reaches a shell, so nothing from a listing or an
// archive can become a command.
#ifndef VZ_DOS_INTERPRETER_H_
#define VZ_DOS_INTERPRETER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_path.h"
#include "dos/wildcard.h"
#include "dos/work_dir.h"
#include "os/console.h"
#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/files.h"

namespace vz {

class Extractors;
struct ArchiveKind;

// The run's work directory as start-up holds it: the folder itself and the folder above it
// that start-up made it in, both held for the rest of the run, with the DOS name the commands
// give it from there and the entry it has there.
struct HeldWorkDirectory {
  const Dir& start;
  const Dir& folder;
  std::string_view dos_name;
  std::string_view name;
};

// Where every command line of a run goes; tests wrap the real interpreter to record lines.
class CommandGateway {
 public:
  virtual ~CommandGateway() = default;
  // Carries out one line; true when the command did what it was asked. The DOS interpreter
  // gave no answer, so only completion acts on it; the pattern search relies on a false
  // IF EXIST or COPY having written nothing, to skip a test that could only fail again.
  virtual bool RunCommand(std::string_view line) = 0;
  // The run's work directory, once start-up has made sure of it and made it current. From
  // now on its files are the gateway's own, it is the one directory where a wildcard delete
  // may remove files, and it and the folder above it are reached through the folders held:
  // it is removed only while its name there still leads to it.
  virtual void SetWorkDirectory(const HeldWorkDirectory& held) = 0;
  // Opens for reading the regular file a DOS name names, a link never followed; with
  // `create`, a missing one is made empty first. The name it has, as found; nullopt when
  // there is none (or it cannot be opened).
  virtual std::optional<std::string> OpenFile(std::string_view dos_name, InputFile* file,
                                              bool create) = 0;
  // From now on the work of up to `workers` lines may run at once; true when the gateway
  // takes lines ahead at all.
  virtual bool StartAhead(int workers) = 0;
  // A line that the run will hand over later, unless the listing changes meanwhile: the
  // gateway may start on its work now, on the understanding that it shows nothing before
  // the line itself comes. False when it takes no more lines ahead for now.
  virtual bool QueueAhead(std::string_view line) = 0;
  // Ends whatever work was started ahead and removes every folder the commands keep in the
  // work directory: before the work directory is removed. Never throws: a folder that stays
  // is returned as the failure it is.
  virtual std::optional<FatalError> EndAhead() = 0;
  // For the operator: the name of the first file the last copy into the work directory took,
  // why the last copy failed, and why the last extraction gave a search nothing. Empty where
  // the gateway cannot say.
  virtual std::string CopiedName() const { return {}; }
  // The member of an archive that waits next behind the one a name of the work directory
  // finds (an author file of a deeper folder) takes its place; false when none waits.
  virtual bool PromoteNext(std::string_view /*dos_name*/) { return false; }
  virtual std::string WhyNotCopied() const { return {}; }
  virtual std::string WhyNothing() const { return {}; }
  // True when the current directory is known to hold no entry of this name in any case,
  // without a lookup. False where the gateway cannot say.
  virtual bool KnownAbsent(std::string_view /*name*/) const { return false; }
  // True when a DOS path names an entry of any kind (a link not followed), found as the
  // commands find it.
  virtual bool Exists(std::string_view dos_path) { return ResolveExisting(dos_path).has_value(); }

  // Archives inside the archive (--deep). The names the current archive's members left in the
  // work directory, in the order the archive holds them.
  virtual std::vector<std::string> MemberOrder() const { return {}; }
  // When the work directory's file `name` is an archive our readers read, within the bounds
  // of archives inside an archive, its members take the place of the current archive's until
  // LeaveArchive: true. False for any other file, and once a bound is reached.
  virtual bool EnterArchive(std::string_view /*name*/) { return false; }
  // Back to the archive that held the one entered last; false when none was entered.
  virtual bool LeaveArchive() { return false; }
};

// The longest command line the interpreter runs, counted as typed.
inline constexpr size_t kMaxCommandLine = 124;

struct BuiltinCommand;  // MD, CD, RD, COPY, IF EXIST, DELF: private to the interpreter

// How the interpreter reads a line (its " >NUL" already taken off): the command it names
// and the text after the command words. Exactly one of `builtin` and `archive` is set.
struct ParsedCommand {
  std::string_view words;  // e.g. "COPY", "IF EXIST", "ARJ E"
  std::string_view arg;
  const BuiltinCommand* builtin = nullptr;
  const ArchiveKind* archive = nullptr;  // the kind an extraction command names
};
// nullopt when the line names no known command.
std::optional<ParsedCommand> ParseCommand(std::string_view line);

// The command words, followed by one space, that extract an archive with this listed
// extension; nullopt when the extension names no archive kind.
std::optional<std::string> ArchiverPrefix(std::string_view extension);

// The most sources one COPY joins: a wildcard that matches more takes the first of them.
inline constexpr std::size_t kMaxCopySources = 10000;

// The bounds of archives inside the archive of one entry: how many levels below it, how many
// bytes of inner archives are decoded, how many are entered and how many members are looked
// at to see whether they are archives.
inline constexpr std::size_t kMaxInnerDepth = 3;
inline constexpr std::uint64_t kMaxInnerBytes = 64ULL << 20;
inline constexpr std::size_t kMaxInnerArchives = 1000;
inline constexpr std::size_t kMaxInnerLooks = 20000;

// What the commands share while a run lasts.
struct Shell {
  Console& console;
  Extractors* extractors;
  std::function<bool()> stop_requested;
  WorkDirectory work = WorkDirectory();
  // The current directory is the work directory, as start-up left it and CD keeps track of.
  bool in_work = false;
  std::string work_name = {};   // its DOS name in the folder above it
  const Dir* start = nullptr;   // the folder above it, held
  std::string work_entry = {};  // its entry there
  NameCache names = NameCache();
  std::string copied = {};      // the first source of the last copy into the work directory
  std::string not_copied = {};  // why the last copy failed, in its own words; empty when it did not
  // What the entry's archives inside its archive took so far of their bounds.
  std::uint64_t inner_bytes = 0;
  std::size_t inner_archives = 0;
  std::size_t inner_looks = 0;
};

class Interpreter : public CommandGateway {
 public:
  Interpreter(Console& console, Extractors* extractors, std::function<bool()> stop_requested,
              std::uint64_t memory_bound = kWorkMemoryBytes)
      : shell_{console, extractors, std::move(stop_requested), WorkDirectory(memory_bound)} {
    shell_.work.BeforeLongStep([&console] { console.Flush(); });
  }

  bool RunCommand(std::string_view line) override;
  void SetWorkDirectory(const HeldWorkDirectory& held) override;
  std::optional<std::string> OpenFile(std::string_view dos_name, InputFile* file,
                                      bool create) override;
  bool StartAhead(int workers) override;
  bool QueueAhead(std::string_view line) override;
  std::optional<FatalError> EndAhead() override;
  std::string CopiedName() const override { return shell_.copied; }
  bool PromoteNext(std::string_view dos_name) override;
  std::string WhyNotCopied() const override { return shell_.not_copied; }
  std::string WhyNothing() const override;
  bool KnownAbsent(std::string_view name) const override;
  // Through the run's NameCache: a folder it keeps answers, a miss too, with no reading.
  bool Exists(std::string_view dos_path) override {
    return ResolveExisting(dos_path, &shell_.names).has_value();
  }
  // Of the members that `prefix` names, only the bytes a reader of their text reads are
  // kept (see WorkDirectory::KeepPrefix).
  void KeepPrefix(std::function<std::uint64_t(std::string_view name)> prefix) {
    shell_.work.KeepPrefix(std::move(prefix));
  }
  std::vector<std::string> MemberOrder() const override;
  bool EnterArchive(std::string_view name) override;
  bool LeaveArchive() override;

 private:
  Shell shell_;
};

}  // namespace vz

#endif  // VZ_DOS_INTERPRETER_H_
