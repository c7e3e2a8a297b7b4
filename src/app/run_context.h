// One run's state, passed by reference to every step: the settings written once by
// start-up, the three files, the console, the keyboard, the command gateway and the
// filter's memory, which lives for the whole run.
#ifndef VZ_APP_RUN_CONTEXT_H_
#define VZ_APP_RUN_CONTEXT_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include "app/settings.h"
#include "candidate/candidate.h"
#include "dos/dos_path.h"
#include "listing/builder.h"
#include "os/descriptors.h"
#include "os/lock.h"
#include "os/replace.h"

namespace vz {

// What start-up holds for the rest of the run. The locks keep a second run away from the
// listing, the temporary listing and the work directory until this one ends, and completion
// acts on the locked files themselves, wherever their names lead by then.
struct HeldFiles {
  HeldLock listing;          // file 1's file: what the backup is made of
  HeldLock temp;             // file 2's file: what becomes the listing
  HeldLock start_folder;     // the folder the work directory is made in
  std::string listing_path;  // the listing itself, every link resolved
  FileStamp listing_stamp;   // the listing as opened
  std::string temp_path;     // absolute
  std::string backup_path;   // absolute
  Dir start;                 // the folder the work directory was made in
  Dir work;                  // the work directory, as start-up entered it
  std::string work_name;     // its entry in `start`
};

// What the run did so far, for the summary at its end.
struct RunStats {
  std::uint64_t tried = 0;  // entries that got a progress line
  std::uint64_t described = 0;
  std::uint64_t from_author = 0;  // of those, from FILE_ID.DIZ or DESC.SDI
  std::uint64_t unsuccessful = 0;
  std::uint64_t lines = 0;  // listing lines read
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

struct RunContext {
  RunContext(Console& c, std::function<int()> key_check, std::function<bool()> stop,
             CommandGateway& g, RunStats& st)
      : console(c),
        check_key(std::move(key_check)),
        stop_requested(std::move(stop)),
        gateway(g),
        stats(st) {}

  RunSettings settings;
  Console& console;
  std::function<int()> check_key;        // the keyboard check: the key code, 27 for Escape
  std::function<bool()> stop_requested;  // a stop signal arrived (seen by the next check)
  std::function<int()> stop_signal;      // which one: for the operator; may be empty
  CommandGateway& gateway;
  InputFile listing{size_t{1} << 18};  // file 1
  OutputFile temp;                     // file 2
  InputFile desc;                      // file 3
  CharHistory history;
  std::vector<std::string> ready_lines;  // a description made into lines already (--diz, --tidy)
  bool from_author = false;              // those lines are from FILE_ID.DIZ or DESC.SDI
  std::string source;                    // where the entry's text came from, or why none was found
  HeldFiles held;
  RunStats& stats;  // outlives the run, for the summary after a fatal error

  // The description file's DOS name is looked up afresh for each build that opens it: what
  // the entry's extraction left decides which file it names.
  BuildContext ForBuild() {
    return {.console = console,
            .check_key = check_key,
            .desc = desc,
            .temp = temp,
            .history = history,
            .desc_file_name = settings.DescFileName,
            .open_desc =
                [this] { return gateway.OpenFile(settings.DescFileName, &desc, true).has_value(); },
            .desc_lines = settings.DescLines,
            .stop_requested = stop_requested};
  }
  AcquireContext ForAcquire() {
    return {.console = console,
            .check_key = check_key,
            .gateway = gateway,
            .desc = desc,
            .disk_dir = settings.DiskDir,
            .desc_file_name = settings.DescFileName,
            .diz = settings.diz,
            .tidy = settings.tidy,
            .deep = settings.deep,
            .desc_lines = settings.DescLines,
            .ready_lines = ready_lines,
            .from_author = from_author,
            .stop_requested = stop_requested,
            .source = source};
  }

  void CloseFiles() {
    listing.Close();
    temp.Close();
    desc.Close();
  }
};

}  // namespace vz

#endif  // VZ_APP_RUN_CONTEXT_H_
