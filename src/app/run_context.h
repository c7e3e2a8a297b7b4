// One run's state, passed by reference to every step: the settings written once by
// start-up, the three files, the console, the keyboard, the command gateway and the
// filter's memory, which lives for the whole run.
#ifndef VZ_APP_RUN_CONTEXT_H_
#define VZ_APP_RUN_CONTEXT_H_

#include <functional>

#include "app/settings.h"
#include "candidate/candidate.h"
#include "dos/dos_path.h"
#include "listing/builder.h"

namespace vz {

struct RunContext {
  RunContext(Console& c, std::function<int()> key_check, CommandGateway& g)
      : console(c), check_key(std::move(key_check)), gateway(g) {}

  RunSettings settings;
  Console& console;
  std::function<int()> check_key;  // the keyboard check: the key code, 27 for Escape
  CommandGateway& gateway;
  InputFile listing;  // file 1
  OutputFile temp;    // file 2
  InputFile desc;     // file 3
  CharHistory history;
  std::vector<std::string> author_lines;  // a description as its author wrote it (--diz)

  // The description file's DOS name is looked up afresh for each build: what the entry's
  // extraction left decides which host file it names.
  BuildContext ForBuild() {
    return {console,
            check_key,
            desc,
            temp,
            history,
            settings.DescFileName,
            ResolveForCreate(settings.DescFileName),
            settings.DescLines};
  }
  AcquireContext ForAcquire() {
    return {console,      check_key,          gateway,
            desc,         settings.DiskDir,   settings.DescFileName,
            settings.Diz, settings.DescLines, author_lines};
  }

  void CloseFiles() {
    listing.Close();
    temp.Close();
    desc.Close();
  }
};

}  // namespace vz

#endif  // VZ_APP_RUN_CONTEXT_H_
