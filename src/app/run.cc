// The run as a list of named steps. Screens and messages are fixed byte for byte, since
// sysops and their scripts know them; the exit status tells completion from every other
// ending, a BAK listing is refused, the work directory is checked before it is emptied, and
// completion never leaves the listing lost.
#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/entries_ahead.h"
#include "candidate/candidate.h"
#include "dos/copy.h"
#include "dos/dos_path.h"
#include "listing/builder.h"
#include "listing/entry.h"
#include "listing/reader.h"
#include "os/descriptors.h"
#include "os/fatal.h"
#include "os/keyboard.h"
#include "os/process.h"
#include "tools/ahead.h"
#include "tools/stage.h"

namespace vz {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;

void PrintBanner(Console& con) {
  con.Line();
  con.Line("VUK-ZEDA v1.00 - the File Description Finder for PCBoard BBS - 01/16/93");
  con.Line();
  con.Line();
}

void PrintUsage(Console& con) {
  con.Line("Usage: VUK-ZEDA FileList DiskDir [#DescLines]");
  con.Line();
  con.Line("Where: FileList = Full PATH\\FILENAME of PCB File List to Process");
  con.Line("        DiskDir = The DISK DIRECTORY for the files in the FileList");
  con.Text("     #DescLines = # of DESCRIPTION LINES to extract ( Default =");
  con.Number(static_cast<int>(kDefaultDescLines));
  con.Line(")");
  con.Line();
  con.Line("Example: VUK-ZEDA C:\\PCB\\MAIN\\DIR20 D:\\DL20");
  con.Line();
  con.Line("VUK-ZEDA will search a PCBoard File Listing for filenames with blank");
  con.Line("descriptions and attempt to describe them by extracting information");
  con.Line("about the file from text files within the archive.");
  con.Line();
  con.Line("The descriptions VUK-ZEDA extract usually only need to be dressed up");
  con.Line("to produce a final file description.");
  con.Line();
}

void PrintWorking(Console& con) {
  con.Line();
  con.Line("*** Working ***  Press <ESC> to ABORT processing at any time...");
  con.Line();
}

// A start-up step that cannot be passed: its screen (beep, a headline, what was named and why
// it failed where that is known, a hint) and, where the system gave one, its reason for the
// operator on standard error. A step with no headline has no screen, only its notice.
struct StartFailure {
  std::string_view headline = {};  // empty: no screen
  std::string label = {};
  std::string name = {};
  std::string hint = {};
  std::string reason = {};  // on the screen, where known
  std::string notice = {};  // the system's reason, on standard error
};

int FailureScreen(Console& con, const StartFailure& failure) {
  if (failure.headline.empty()) {
    con.Notice(failure.notice);
    return kExitFailed;
  }
  LoudConsole loud(con);
  con.Beep();
  con.Line();
  con.Line(failure.headline);
  con.Line();
  con.Line(failure.label + failure.name);
  if (!failure.reason.empty()) con.Line("Reason: " + failure.reason);
  con.Line();
  con.Line(failure.hint);
  con.Line();
  if (!failure.notice.empty()) con.Notice(failure.notice);
  return kExitFailed;
}

// The listing is opened through any link the sysop gave, and the file itself is what the
// backup is made of and what the new listing replaces, so a link stays a link.
bool OpenListing(RunContext& run, int* err) {
  std::optional<std::string> path = ResolveExisting(run.settings.FileList);
  *err = ENOENT;
  if (!path || !run.listing.Open(*path, run.settings.FileList, err)) return false;
  HeldFiles& held = run.held;
  held.listing_path = PathOfOpenFile(run.listing.fd());
  return !held.listing_path.empty() && StampOf(run.listing.fd(), &held.listing_stamp);
}

enum class TempOpen { kOpen, kFailed, kBusy };

// The temporary listing must never be the listing itself: opening it would empty it. It is
// locked before it is emptied, so a run never empties another run's.
TempOpen OpenTemp(RunContext& run, int* err) {
  std::optional<std::string> path = ResolveForCreate(run.settings.TempName);
  FileId existing;
  *err = ENOENT;
  if (!path) return TempOpen::kFailed;
  if (StatId(*path, &existing) && existing == run.listing.id()) {
    *err = 0;  // not the system's failure
    return TempOpen::kFailed;
  }
  if (!run.temp.Create(*path, run.listing.mode() & 0666, run.settings.TempName, err,
                       &run.held.temp)) {
    return *err == EWOULDBLOCK ? TempOpen::kBusy : TempOpen::kFailed;
  }
  run.held.temp_path = AbsolutePath(*path);
  return TempOpen::kOpen;
}

// Completion and clean-up name the listing, its backup and its temporary listing in command
// lines of at most kMaxCommandLine characters; names that cannot fit are refused before any work.
bool ClosingCommandsFit(const RunSettings& s) {
  size_t copy_backup = ("COPY " + s.FileList + " " + s.BackupName + " >NUL").size();
  size_t copy_new = ("COPY " + s.TempName + " " + s.FileList + " >NUL").size();
  size_t delete_temp = ("DELF " + s.TempName).size();
  return std::max({copy_backup, copy_new, delete_temp}) <= kMaxCommandLine;
}

// The label and name of the first of the run's files that would lie in the work directory,
// whose contents the run deletes; nullopt when none does.
std::optional<std::pair<std::string, std::string>> NameInWorkDirectory(const RunContext& run) {
  const RunSettings& s = run.settings;
  std::optional<std::string> work = ResolveExisting(s.WorkDirName);
  std::optional<std::string> root = work ? RealPath(*work) : std::nullopt;
  if (!root) return std::nullopt;
  auto inside = [&](std::string_view dos_name) {
    std::optional<std::string> path = ResolveForCreate(dos_name);
    std::optional<std::string> folder = path ? RealPath(DirectoryOf(*path)) : std::nullopt;
    return folder && (*folder == *root || folder->starts_with(*root + "/"));
  };
  std::string target_folder = DirectoryOf(run.held.listing_path);
  if (inside(s.FileList) || target_folder == *root || target_folder.starts_with(*root + "/")) {
    return std::pair{std::string("Listing Specified: "), s.FileList};
  }
  if (inside(s.TempName)) return std::pair{std::string("Temporary File: "), s.TempName};
  if (inside(s.BackupName)) return std::pair{std::string("Backup File: "), s.BackupName};
  return std::nullopt;
}

// Why a work directory cannot be trusted, or nullopt when it can: one that another user owns
// or may write could have a link swapped onto the description file between two of our steps.
// Root's own directories are as safe as ours.
std::optional<std::string> Untrusted(const FileStatus& st) {
  if (st.owner != EffectiveUser() && st.owner != 0) return "owned by another user";
  if ((st.mode & 022) != 0) return "writable by other users";
  return std::nullopt;
}

// Why the folder under the work directory's name may be another one than the run's, or
// nullopt. Where other users may rename the entries of the start folder, one of them can put
// a folder of its owner's there (root's, beside it), whose files the run would then delete as
// its own; there only the folder this run's MD made, still empty as made, is used.
std::optional<std::string> NotTheRunsOwn(const Dir& start, const Dir& work, bool made) {
  FileStatus st;
  if (!start.Stat(&st)) return ErrnoWording(errno);
  const bool others_rename = (st.owner != EffectiveUser() && st.owner != 0) ||
                             ((st.mode & 022) != 0 && (st.mode & 01000) == 0);
  if (!others_rename) return std::nullopt;
  if (!made) return "there before the run, in a folder other users may change";
  bool empty = true;
  if (!work.ForEachEntry([&](std::string_view, ListedType) { empty = false; })) {
    return ErrnoWording(errno);
  }
  if (!empty) return "another folder took its place";
  return std::nullopt;
}

// After MD and CD the current directory must be the work directory right below the start
// directory: the extraction empties whatever directory is current. The directory is opened
// from the start directory without following a link, checked on that descriptor and made
// current through it, so a name swapped meanwhile changes nothing. `held_start` is the start
// directory as start-up holds it, if it could; the run keeps it, or one to look names up in,
// with the work directory. Returns why the directory cannot be used, or nullopt once it is
// current.
std::optional<std::string> EnterWorkDirectory(RunContext& run, Dir held_start,
                                              bool* start_unwritable) {
  const RunSettings& s = run.settings;
  Dir start = held_start.valid() ? std::move(held_start) : Dir::OpenForLookup(".");
  if (!start.valid()) FailIfExhausted(errno, "opening the current directory");
  if (!start.valid()) return ErrnoWording(errno);
  const bool made = run.gateway.RunCommand("MD " + s.WorkDirName + " >NUL");
  std::optional<std::string> name = ResolveExisting(s.WorkDirName);
  run.gateway.RunCommand("CD " + s.WorkDirName + " >NUL");
  FileStatus st, here, parent;
  if (!name || !start.StatEntry(*name, &st)) {
    if (start.MayCreate()) return "it could not be created";
    *start_unwritable = true;
    return ErrnoWording(errno);
  }
  if (st.type == FileStatus::Type::kLink) return "a symbolic link";
  if (st.type != FileStatus::Type::kDirectory) return "not a directory";
  Dir work = start.Sub(*name);
  if (!work.valid()) FailIfExhausted(errno, "opening " + s.WorkDirName);
  if (!work.valid() || !work.Stat(&st)) return ErrnoWording(errno);
  if (std::optional<std::string> why = Untrusted(st)) return why;
  if (std::optional<std::string> why = NotTheRunsOwn(start, work, made)) return why;
  if (!work.Enter()) return ErrnoWording(errno);
  if (!start.Stat(&here) || !StatNoFollow("..", &parent) || !(parent.id == here.id)) {
    return "not below the start directory";
  }
  // The staging folders killed runs left go now, so that no ending of this run, a fatal one
  // either, leaves them; one that stays is told at the clean-up.
  int ignored = 0;
  RemoveLeftoverStages(work, &ignored);
  HeldFiles& held = run.held;
  held.start = std::move(start);
  held.work = std::move(work);
  held.work_name = *name;
  run.gateway.SetWorkDirectory({held.start, held.work, s.WorkDirName, held.work_name});
  return std::nullopt;
}

// The temporary listing is deleted by name only while it is still this run's: once it has
// become the listing, its name may already be another run's new one. The work directory is
// emptied through the folder held, and removed only while its name in the start folder still
// leads to that folder; one that another user replaced meanwhile is left as it is. False when
// the work directory stays, which the operator is told with the reason: the first failure met
// removing what earlier runs left in it, else its own removal's.
bool CleanUp(RunContext& run, bool delete_temp) {
  const RunSettings& s = run.settings;
  const HeldFiles& held = run.held;
  run.CloseFiles();
  run.console.Line("Cleaning house...");
  if (delete_temp) run.gateway.RunCommand("DELF " + s.TempName);
  run.gateway.RunCommand("DELF " + s.WorkDirName + "\\*.*");
  int left = 0;
  if (held.work.valid()) RemoveLeftoverStages(held.work, &left);
  if (run.gateway.RunCommand("RD " + s.WorkDirName + " >NUL")) return true;
  if (!held.start.EntryIs(held.work_name, held.work)) {
    run.console.Notice("the work directory " + s.WorkDirName +
                       " was replaced during the run; it is left as it is");
    return false;
  }
  // Removed again only to learn why it stays.
  if (held.start.Remove(held.work_name, true)) return true;
  const int stays = errno;
  run.console.Notice("cannot remove the work directory " + s.WorkDirName + ": " +
                     std::strerror(left != 0 ? left : stays));
  return false;
}

int Abort(RunContext& run) {
  {
    LoudConsole loud(run.console);
    run.console.Beep();
    run.console.Line();
    run.console.Line("Aborted by <ESC> - Changes lost / Original File List intact.");
  }
  if (int sig = run.stop_signal ? run.stop_signal() : 0) {
    run.console.Notice("stopped by " + SignalName(sig));
  }
  run.gateway.RunCommand("CD ..");
  CleanUp(run, true);
  return kExitFailed;
}

// A completion that does not replace the listing leaves it as it is and says where the new
// one is.
int KeepNewListing(RunContext& run, const std::string& why) {
  {
    LoudConsole loud(run.console);
    run.console.Line(why);
    run.console.Line("The NEW File List is kept in " + run.settings.TempName);
  }
  CleanUp(run, false);
  return kExitFailed;
}

std::string ChangedMessage(FileChange change, const std::string& file_list) {
  return std::string("ERROR! Another program ") +
         (change == FileChange::kReplaced ? "replaced" : "wrote to") + " the File List " +
         file_list + " during the run - it was left as it is.";
}

// The new listing takes the listing's owner and permission bits and is on disk before it
// can become the listing.
void SettleNewListing(RunContext& run) {
  int err = 0;
  if (!SettleNewFile(run.held.temp.fd().get(), run.held.listing.fd().get(), &err)) {
    FailErrno(err, "writing " + run.settings.TempName);
  }
}

// A dry run ends as a completion would begin, and leaves the listing and any backup as they
// are: the new listing, flushed with the listing's owner and mode, stays in its temporary file.
int KeepForDryRun(RunContext& run) {
  const RunSettings& s = run.settings;
  run.gateway.RunCommand("CD ..");
  SettleNewListing(run);
  run.console.Notice("dry run: the new listing is in " + s.TempName + "; " + s.FileList +
                     " is unchanged");
  return CleanUp(run, false) ? kExitDone : kExitFailed;
}

// The backup is the old listing itself under a second name; where the file system has no
// hard links, a flushed copy of it.
bool MakeBackup(RunContext& run, std::string* why) {
  const HeldFiles& held = run.held;
  int err = 0;
  LinkOutcome linked = LinkBackup(held.listing.fd().get(), held.backup_path, &err);
  if (linked == LinkOutcome::kLinked) return true;
  if (linked == LinkOutcome::kNoLinks &&
      CopyOpenFile(held.listing.fd().get(), held.backup_path, why)) {
    return true;
  }
  if (linked == LinkOutcome::kFailed) *why = ErrnoWording(err);
  return false;
}

enum class Installed { kRenamed, kCopied, kChanged, kFailed };

// The flushed new listing is renamed over the listing if the listing is still the file that
// was opened; across file systems (a listing given through a link) it is copied instead.
Installed InstallNewListing(RunContext& run, FileChange* change, std::string* why) {
  const HeldFiles& held = run.held;
  int listing = held.listing.fd().get(), err = 0;
  switch (RenameOnto(held.temp_path, held.listing_path, listing, held.listing_stamp, &err)) {
    case RenameOutcome::kRenamed:
      return Installed::kRenamed;
    case RenameOutcome::kChanged:
      *change = CheckUnchanged(listing, held.listing_path, held.listing_stamp);
      if (*change == FileChange::kNone) *change = FileChange::kReplaced;
      return Installed::kChanged;
    case RenameOutcome::kCrossDevice:
      *change = CheckUnchanged(listing, held.listing_path, held.listing_stamp);
      if (*change != FileChange::kNone) return Installed::kChanged;
      return CopyOpenFile(held.temp.fd().get(), held.listing_path, why) ? Installed::kCopied
                                                                        : Installed::kFailed;
    case RenameOutcome::kFailed:
      break;
  }
  *why = ErrnoWording(err);
  return Installed::kFailed;
}

// The listing is replaced only after its backup exists, and only if no other program changed
// it meanwhile; otherwise the new listing stays in the temporary file, which is named.
int Complete(RunContext& run) {
  const RunSettings& s = run.settings;
  const HeldFiles& held = run.held;
  run.CloseFiles();
  run.console.Line();
  run.console.Line("Done!");
  run.console.Line();
  if (s.dry_run) return KeepForDryRun(run);
  run.console.Line("Making Backup and Implementing NEW File List...");
  run.gateway.RunCommand("CD ..");
  FileChange change =
      CheckUnchanged(held.listing.fd().get(), held.listing_path, held.listing_stamp);
  if (change != FileChange::kNone) return KeepNewListing(run, ChangedMessage(change, s.FileList));
  SettleNewListing(run);
  std::string why;
  if (!MakeBackup(run, &why)) {
    return KeepNewListing(run, "ERROR! Could not make the backup " + s.BackupName +
                                   " - the File List was not replaced (" + why + ").");
  }
  switch (InstallNewListing(run, &change, &why)) {
    case Installed::kRenamed:
      return CleanUp(run, false) ? kExitDone : kExitFailed;
    case Installed::kCopied:
      return CleanUp(run, true) ? kExitDone : kExitFailed;
    case Installed::kChanged:
      return KeepNewListing(run, ChangedMessage(change, s.FileList));
    case Installed::kFailed:
      break;
  }
  return KeepNewListing(run,
                        "ERROR! Could not replace the File List " + s.FileList + " (" + why + ").");
}

// An entry tried is counted, and with --verbose its outcome is told at its turn.
void Tell(RunContext& run, const ListingEntry& entry, CandidateOutcome outcome) {
  RunStats& st = run.stats;
  ++st.tried;
  bool ready = outcome == CandidateOutcome::kReady;
  ++(ready ? st.described : st.unsuccessful);
  if (ready && run.from_author) ++st.from_author;
  if (!run.settings.verbose) return;
  run.console.Notice(WithoutControls(entry.file_name) +
                     (ready ? ": described from " : ": unsuccessful: ") + run.source);
}

// A blank entry passed over gets no progress line and is not counted as tried; with
// --verbose it is told why, so a name in the wrong case is seen.
void TellSkipped(RunContext& run, const ListingEntry& entry) {
  if (!run.settings.verbose) return;
  run.console.Notice(WithoutControls(entry.file_name) + ": skipped: " +
                     (IsSafeFileName(entry.file_name)
                          ? "the extension is not an archive kind or UNP"
                          : "the name is not a plain file name"));
}

// One pass per entry; returns the exit status of the ending it reaches. The work started
// ahead ends before either ending removes the work directory.
int MainLoop(RunContext& run) {
  ListingEntry entry;
  ListingReader reader(run.listing, run.temp);
  // However the loop ends, a fatal error's unwinding too, the summary counts the lines read.
  struct CountLines {
    RunStats& stats;
    const ListingReader& reader;
    ~CountLines() { stats.lines = reader.lines(); }
  } count_lines{run.stats, reader};
  EntriesAhead ahead(run, WorkerCount(run.settings.jobs));
  auto abort = [&] {
    ahead.End();
    return Abort(run);
  };
  for (std::uint64_t ordinal = 1;; ++ordinal) {
    // Entries that need no look pass in bulk, each still with its keyboard check.
    for (size_t passed = reader.PassPlain(); passed > 0; --passed, ++ordinal) {
      if (run.check_key() == kEscape) return abort();
    }
    if (!reader.Next(&entry)) break;
    if (run.check_key() == kEscape) return abort();
    if (!MayBeDescribed(entry)) {
      WriteListingLine(run.temp, entry.line);
      continue;
    }
    // Only an entry that may be described sets the looking ahead going: a listing that
    // passes through whole is never read twice.
    ahead.Queue(ordinal);
    CandidateOutcome outcome = AcquireCandidate(entry, run.ForAcquire());
    if (outcome == CandidateOutcome::kAborted) return abort();
    if (outcome == CandidateOutcome::kSkipped) {
      TellSkipped(run, entry);
    } else {
      Tell(run, entry, outcome);
    }
    if (outcome != CandidateOutcome::kReady) {
      WriteListingLine(run.temp, entry.line);
      continue;
    }
    BuildOutcome built = run.ready_lines.empty()
                             ? BuildDescription(entry, run.ForBuild())
                             : WriteReadyLines(entry, run.ready_lines, run.ForBuild());
    if (built == BuildOutcome::kAborted) return abort();
  }
  ahead.End();
  return Complete(run);
}

// Settles the settings from the words; false when the usage screen is due.
bool SettleSettings(std::string_view command_line, RunSettings* s) {
  CommandWords words = SplitWords(command_line);
  if (words.ArgCount < 2) return false;
  s->FileList = words.Args[0];
  s->DiskDir = words.Args[1];
  if (s->DiskDir.empty() || s->DiskDir.back() != '\\') s->DiskDir += '\\';
  s->DescLines = SettleDescLines(words);
  return true;
}

constexpr std::string_view kWaitHint = "Please wait for the other run to end and run again...";

// What a step of start-up leaves for the later ones.
struct Opening {
  RunContext& run;
  Dir start = {};  // the folder the work directory is made in, locked where the run may read it
};

using StartStep = std::optional<StartFailure> (*)(Opening&);

std::optional<StartFailure> BackupIsNotTheListing(Opening& opening) {
  const RunSettings& s = opening.run.settings;
  if (s.BackupName != s.FileList) return std::nullopt;
  return StartFailure{
      .headline = "ERROR! The backup would overwrite the PCBoard File Listing...",
      .label = "Listing Specified: ",
      .name = s.FileList,
      .hint = "Please rename the listing so its extension is not BAK and run again..."};
}

std::optional<StartFailure> TheClosingCommandsFit(Opening& opening) {
  const RunSettings& s = opening.run.settings;
  if (ClosingCommandsFit(s)) return std::nullopt;
  return StartFailure{.headline = "ERROR! The name of the PCBoard File Listing is too long...",
                      .label = "Listing Specified: ",
                      .name = s.FileList,
                      .hint = "Commands hold at most " + std::to_string(kMaxCommandLine) +
                              " characters: please run from the listing's folder with a "
                              "shorter name..."};
}

std::optional<StartFailure> TheListingOpens(Opening& opening) {
  int err = 0;
  if (OpenListing(opening.run, &err)) return std::nullopt;
  const RunSettings& s = opening.run.settings;
  return StartFailure{.headline = "ERROR! Could not open the PCBoard File Listing you specified...",
                      .label = "Listing Specified: ",
                      .name = s.FileList,
                      .hint = "Please make sure the path\\filename is correct and run again...",
                      .notice = s.FileList + ": " + std::strerror(err)};
}

// A listing saved with LF line ends would read as one line and be written back with mixed
// line ends, all for nothing: it is refused before anything is made. Only the start of it
// is looked at.
std::optional<StartFailure> TheListingEndsLinesInCrLf(Opening& opening) {
  constexpr size_t kLooked = 64 * 1024;
  RunContext& run = opening.run;
  std::string_view head = run.listing.Available().substr(0, kLooked);
  if (head.find('\n') == std::string_view::npos || head.find('\r') != std::string_view::npos) {
    return std::nullopt;
  }
  return StartFailure{.notice = run.settings.FileList +
                                " has LF line ends; a PCBoard listing has CR LF (unix2dos "
                                "converts it); nothing changed"};
}

std::optional<StartFailure> NothingInTheWorkDirectory(Opening& opening) {
  std::optional<std::pair<std::string, std::string>> inside = NameInWorkDirectory(opening.run);
  if (!inside) return std::nullopt;
  return StartFailure{.headline = "ERROR! The PCBoard File Listing is inside the work directory...",
                      .label = inside->first,
                      .name = inside->second,
                      .hint = "Please move the listing out of " + opening.run.settings.WorkDirName +
                              " and run again..."};
}

std::optional<StartFailure> TheListingLocks(Opening& opening) {
  RunContext& run = opening.run;
  if (run.held.listing.Take(run.listing.fd()) != HeldLock::Outcome::kBusy) return std::nullopt;
  return StartFailure{
      .headline = "ERROR! Another run is using the PCBoard File Listing you specified...",
      .label = "Listing Specified: ",
      .name = run.settings.FileList,
      .hint = std::string(kWaitHint)};
}

// A folder the run may not read cannot be locked; the run then goes on unguarded.
std::optional<StartFailure> TheStartFolderLocks(Opening& opening) {
  opening.start = Dir::Open(".");
  if (!opening.start.valid()) FailIfExhausted(errno, "opening the current directory");
  if (!opening.start.valid() ||
      opening.run.held.start_folder.Take(opening.start.fd().get()) != HeldLock::Outcome::kBusy) {
    return std::nullopt;
  }
  return StartFailure{.headline = "ERROR! Another run is using the work directory...",
                      .label = "Work Directory: ",
                      .name = opening.run.settings.WorkDirName,
                      .hint = std::string(kWaitHint)};
}

std::optional<StartFailure> TheTemporaryListingOpens(Opening& opening) {
  RunContext& run = opening.run;
  const RunSettings& s = run.settings;
  std::optional<std::string> backup = ResolveForCreate(s.BackupName);
  int err = ENOENT;
  TempOpen temp = backup ? OpenTemp(run, &err) : TempOpen::kFailed;
  if (temp == TempOpen::kOpen) {
    run.held.backup_path = AbsolutePath(*backup);
    return std::nullopt;
  }
  if (temp == TempOpen::kBusy) {
    return StartFailure{.headline = "ERROR! Another run is using the temporary output file...",
                        .label = "Temporary File: ",
                        .name = s.TempName,
                        .hint = std::string(kWaitHint)};
  }
  return StartFailure{
      .headline = "ERROR! Could not open temporary output file for processing...",
      .label = "Temporary File: ",
      .name = s.TempName,
      .hint = "Please try to correct the problem and run again...",
      .notice = s.TempName + ": " + (err == 0 ? "it is the listing itself" : std::strerror(err))};
}

// The temporary listing this run made goes again when the run cannot start.
std::optional<StartFailure> TheWorkDirectoryIsEntered(Opening& opening) {
  RunContext& run = opening.run;
  bool start_unwritable = false;
  std::optional<std::string> why =
      EnterWorkDirectory(run, std::move(opening.start), &start_unwritable);
  if (!why) return std::nullopt;
  RemoveFile(run.held.temp_path);
  return StartFailure{
      .headline = "ERROR! Could not create the work directory for processing...",
      .label = "Work Directory: ",
      .name = run.settings.WorkDirName,
      .hint = start_unwritable
                  ? "Please run from a folder this user may write and run again..."
                  : "Please remove or rename whatever holds that name and run again...",
      .reason = *why};
}

// Start-up in order: the names are checked before any file is touched, and a run that finds
// another one at work creates and deletes nothing.
constexpr StartStep kStartSteps[] = {
    BackupIsNotTheListing,     TheClosingCommandsFit,     TheListingOpens,
    TheListingEndsLinesInCrLf, NothingInTheWorkDirectory, TheListingLocks,
    TheStartFolderLocks,       TheTemporaryListingOpens,  TheWorkDirectoryIsEntered,
};

// Runs the steps of start-up; the first that cannot be passed closes the run's files, shows
// its screen and gives the exit status.
std::optional<int> OpenRun(RunContext& run) {
  Opening opening{.run = run};
  for (StartStep step : kStartSteps) {
    if (std::optional<StartFailure> failure = step(opening)) {
      run.CloseFiles();
      return FailureScreen(run.console, *failure);
    }
  }
  return std::nullopt;
}

// A `DiskDir` that names no directory makes every entry end "Unsuccessful"; the operator is
// told once why, and the run goes on, to end with a status that a script sees. The name is
// looked up as the commands will spell it. False when it names no directory.
bool FindDiskDir(RunContext& run) {
  const std::string& disk_dir = run.settings.DiskDir;
  std::optional<std::string> path = ResolveExisting(DiskDirFromWorkDir(disk_dir));
  std::error_code error;
  if (path && std::filesystem::is_directory(*path, error)) return true;
  run.console.Notice(disk_dir +
                     " names no directory; archive and UNP entries will end Unsuccessful");
  return false;
}

}  // namespace

std::string SummaryLine(const RunStats& st, bool diz) {
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - st.start).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  std::uint64_t passed = st.lines > st.tried ? st.lines - st.tried : 0;
  auto count = [](std::uint64_t n, std::string_view one, std::string_view more) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : more);
  };
  return count(st.tried, "entry", "entries") + " tried: " + std::to_string(st.described) +
         " described" +
         (diz ? " (" + std::to_string(st.from_author) + " from FILE_ID.DIZ or DESC.SDI)" : "") +
         ", " + std::to_string(st.unsuccessful) + " unsuccessful; " +
         count(passed, "line", "lines") + " passed through; " + time;
}

int RunVukZeda(std::string_view command_line, RunContext& run) {
  PrintBanner(run.console);
  if (!SettleSettings(command_line, &run.settings)) {
    LoudConsole loud(run.console);
    PrintUsage(run.console);
    return kExitFailed;
  }
  PrintWorking(run.console);
  DeriveNames(&run.settings);
  if (std::optional<int> failed = OpenRun(run)) return *failed;
  bool disk_dir_found = FindDiskDir(run);
  int status = MainLoop(run);
  return disk_dir_found ? status : kExitFailed;
}

}  // namespace vz
