// The run as a list of named steps. Screens and messages are fixed byte for byte, since
// sysops and their scripts know them; the exit status tells completion from every other
// ending, a BAK listing is refused, the work directory is checked before it is emptied, and
// completion never leaves the listing lost.
#include "app/run.h"

#include <filesystem>

#include "app/look_ahead.h"
#include "candidate/candidate.h"
#include "dos/dos_path.h"
#include "listing/builder.h"
#include "listing/reader.h"
#include "os/keyboard.h"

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

// The failure screens of start-up share one shape: beep, a headline, what was named, a hint.
int FailureScreen(Console& con, std::string_view headline, std::string_view label,
                  std::string_view name, std::string_view hint) {
  con.Beep();
  con.Line();
  con.Line(headline);
  con.Line();
  con.Line(std::string(label) + std::string(name));
  con.Line();
  con.Line(hint);
  con.Line();
  return kExitFailed;
}

bool OpenListing(RunContext& run) {
  std::optional<std::string> path = ResolveExisting(run.settings.FileList);
  return path && run.listing.Open(*path, run.settings.FileList);
}

// The temporary listing must never be the listing itself: opening it would empty it.
// Returns the host path it was created under, absolute.
std::optional<std::string> OpenTemp(RunContext& run) {
  std::optional<std::string> path = ResolveForCreate(run.settings.TempName);
  FileId existing;
  if (!path || (StatId(*path, &existing) && existing == run.listing.id())) return std::nullopt;
  if (!run.temp.Create(*path, run.listing.mode() & 0666, run.settings.TempName)) {
    return std::nullopt;
  }
  return (*path)[0] == '/' ? *path : CurrentDirectory() + "/" + *path;
}

// After MD and CD the current directory must be the work directory right below the start
// directory: the extraction empties whatever directory is current.
// The name is looked up again from inside, as CD found it, and must be a directory itself:
// a link named like the work directory could point at files that are not ours to delete.
bool EnterWorkDirectory(RunContext& run, const std::string& start_dir) {
  const RunSettings& s = run.settings;
  run.gateway.RunCommand("MD " + s.WorkDirName + " >NUL");
  run.gateway.RunCommand("CD " + s.WorkDirName + " >NUL");
  std::optional<std::string> entry = ResolveExisting("..\\" + s.WorkDirName);
  FileId work, here, start, parent;
  bool ok = entry && IsRealDirectory(*entry, &work) && StatId(".", &here) && here == work &&
            StatId(start_dir, &start) && StatId("..", &parent) && parent == start && start != work;
  if (ok) run.gateway.SetWorkDirectory(work);
  return ok;
}

void CleanUp(RunContext& run, bool keep_temp) {
  const RunSettings& s = run.settings;
  run.CloseFiles();
  run.console.Line("Cleaning house...");
  if (!keep_temp) run.gateway.RunCommand("DELF " + s.TempName);
  run.gateway.RunCommand("DELF " + s.WorkDirName + "\\*.*");
  run.gateway.RunCommand("RD " + s.WorkDirName + " >NUL");
}

int Abort(RunContext& run) {
  run.console.Beep();
  run.console.Line();
  run.console.Line("Aborted by <ESC> - Changes lost / Original File List intact.");
  run.gateway.RunCommand("CD ..");
  CleanUp(run, false);
  return kExitFailed;
}

// The listing is replaced only after its backup exists; a copy that fails keeps the new
// listing in the temporary file and says where it is.
int Complete(RunContext& run) {
  const RunSettings& s = run.settings;
  run.CloseFiles();
  run.console.Line();
  run.console.Line("Done!");
  run.console.Line();
  run.console.Line("Making Backup and Implementing NEW File List...");
  run.gateway.RunCommand("CD ..");
  bool backed_up = run.gateway.RunCommand("COPY " + s.FileList + " " + s.BackupName + " >NUL");
  bool replaced =
      backed_up && run.gateway.RunCommand("COPY " + s.TempName + " " + s.FileList + " >NUL");
  if (!backed_up) {
    run.console.Line("ERROR! Could not make the backup " + s.BackupName +
                     " - the File List was not replaced.");
  } else if (!replaced) {
    run.console.Line("ERROR! Could not replace the File List " + s.FileList + ".");
  }
  if (!replaced) run.console.Line("The NEW File List is kept in " + s.TempName);
  CleanUp(run, !replaced);
  return replaced ? kExitDone : kExitFailed;
}

// One pass per entry; returns the exit status of the ending it reaches. The work started
// ahead ends before either ending removes the work directory.
int MainLoop(RunContext& run) {
  ListingEntry entry;
  ListingReader reader(run.listing, run.temp);
  LookAhead ahead(run, WorkerCount(run.settings.Jobs));
  auto abort = [&] {
    ahead.End();
    return Abort(run);
  };
  for (std::uint64_t ordinal = 1; reader.Next(&entry); ++ordinal) {
    ahead.Advance(ordinal);
    if (run.check_key() == kEscape) return abort();
    if (entry.bar_position == 1 || !entry.description.empty()) {
      WriteListingLine(run.temp, entry.line);
      continue;
    }
    CandidateOutcome outcome = AcquireCandidate(entry, run.ForAcquire());
    if (outcome == CandidateOutcome::Aborted) return abort();
    if (outcome != CandidateOutcome::Ready) {
      WriteListingLine(run.temp, entry.line);
      continue;
    }
    BuildOutcome built = run.author_lines.empty()
                             ? BuildDescription(entry, run.ForBuild())
                             : WriteAuthorLines(entry, run.author_lines, run.ForBuild());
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

// Opens the listing and the temporary listing and enters the work directory; on a failure
// shows its screen and returns the exit status.
std::optional<int> OpenRun(RunContext& run) {
  Console& con = run.console;
  const RunSettings& s = run.settings;
  if (s.BackupName == s.FileList) {
    return FailureScreen(con, "ERROR! The backup would overwrite the PCBoard File Listing...",
                         "Listing Specified: ", s.FileList,
                         "Please rename the listing so its extension is not BAK and run again...");
  }
  if (!OpenListing(run)) {
    return FailureScreen(con, "ERROR! Could not open the PCBoard File Listing you specified...",
                         "Listing Specified: ", s.FileList,
                         "Please make sure the path\\filename is correct and run again...");
  }
  std::optional<std::string> temp = OpenTemp(run);
  if (!temp) {
    run.CloseFiles();
    return FailureScreen(con, "ERROR! Could not open temporary output file for processing...",
                         "Temporary File: ", s.TempName,
                         "Please try to correct the problem and run again...");
  }
  if (!EnterWorkDirectory(run, CurrentDirectory())) {
    run.CloseFiles();
    RemoveFile(*temp);
    return FailureScreen(con, "ERROR! Could not create the work directory for processing...",
                         "Work Directory: ", s.WorkDirName,
                         "Please remove or rename whatever holds that name and run again...");
  }
  return std::nullopt;
}

// A `DiskDir` that names no directory makes every entry end "Unsuccessful"; the operator is
// told once why, and the run goes on. The name is looked up as the commands will spell it.
void NoticeMissingDiskDir(RunContext& run) {
  const std::string& disk_dir = run.settings.DiskDir;
  std::optional<std::string> path = ResolveExisting(DiskDirFromWorkDir(disk_dir));
  std::error_code error;
  if (path && std::filesystem::is_directory(*path, error)) return;
  run.console.Notice(disk_dir + " names no directory; archive entries will end Unsuccessful");
}

}  // namespace

int RunVukZeda(std::string_view command_line, RunContext& run) {
  PrintBanner(run.console);
  if (!SettleSettings(command_line, &run.settings)) {
    PrintUsage(run.console);
    return kExitFailed;
  }
  PrintWorking(run.console);
  DeriveNames(&run.settings);
  if (std::optional<int> failed = OpenRun(run)) return *failed;
  NoticeMissingDiskDir(run);
  return MainLoop(run);
}

}  // namespace vz
