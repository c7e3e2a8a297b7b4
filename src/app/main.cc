// Entry point: wires the real console, keyboard, extractors and interpreter into a run, and
// is the one place that turns an unexpected failure into the error report and an exit.
#include <csignal>
#include <new>
#include <span>

#include "app/run.h"
#include "archive/extractors.h"
#include "os/fatal.h"
#include "os/keyboard.h"

namespace {

int ReportFatal(vz::Console& con, vz::Keyboard& keys, const vz::FatalError& e) {
  con.Line();
  con.Line(e.wording + " in vuk-zeda while " + e.where);
  if (vz::ConsoleIsInteractive()) {
    con.Line("Hit any key to return to system");
    keys.WaitKey();
  }
  keys.Restore();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A console whose reader has gone (a closed pipe) must not end the run: the write fails
  // and the run goes on, where the signal would kill it halfway through a listing.
  std::signal(SIGPIPE, SIG_IGN);
  vz::Console con(1);
  vz::Console notices(2);
  vz::Keyboard keys;
  vz::Extractors extractors([&notices](std::string_view text) { notices.Line(text); });
  vz::Interpreter interpreter(con, &extractors, [&keys] { return keys.StopRequested(); });
  vz::RunContext run(
      con, [&keys] { return keys.Check(); }, interpreter);
  std::span<const char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  try {
    int status = vz::RunVukZeda(vz::JoinArguments(args), run);
    keys.Restore();
    return status;
  } catch (const vz::FatalError& e) {
    return ReportFatal(con, keys, e);
  } catch (const std::bad_alloc&) {
    return ReportFatal(con, keys, {"Out of memory", "processing"});
  }
}
