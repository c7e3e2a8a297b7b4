// Entry point: wires the real console, keyboard, extractors and interpreter into a run, and
// is the one place that turns an unexpected failure into the error report and an exit.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <new>
#include <span>
#include <system_error>

#include "app/options.h"
#include "app/run.h"
#include "candidate/candidate.h"
#include "dos/ascii.h"
#include "listing/diz.h"
#include "listing/source_comment.h"
#include "listing/tidy.h"
#include "os/fatal.h"
#include "os/keyboard.h"
#include "tools/extractors.h"

namespace {

int ReportFatal(vz::Console& con, vz::Keyboard& keys, const vz::FatalError& e) {
  vz::LoudConsole loud(con);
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
  // Each entry takes and gives back a few hundred kilobytes (read buffers, a decoder's
  // window, an archive's directory): kept at hand, they cost no system call per entry.
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  std::span<const char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  vz::ParsedOptions options = vz::ParseOptions(args);
  vz::Console con(1);
  switch (options.action) {
    case vz::ParsedOptions::Action::kHelp:
      con.Text(vz::HelpText());
      return 0;
    case vz::ParsedOptions::Action::kVersion:
      con.Text(vz::VersionLine());
      return 0;
    case vz::ParsedOptions::Action::kBad:
      vz::Console(2).Text("vuk-zeda: " + options.error + "\n" +
                          (options.try_help ? "Try 'vuk-zeda --help'.\n" : ""));
      return vz::kExitBadOption;
    case vz::ParsedOptions::Action::kRun:
      break;
  }
  con.SetQuiet(options.quiet);
  vz::Keyboard keys;
  vz::RunStats stats;
  // With --verbose every ending, a fatal one too, sums the run up last.
  auto summary = [&](int status) {
    if (options.verbose) con.Notice(vz::SummaryLine(stats, options.diz));
    return status;
  };
  try {
    vz::Extractors extractors([&con](std::string_view text) { con.Notice(text); },
                              std::chrono::seconds(options.tool_seconds));
    if (options.tools) extractors.UseTools();
    extractors.BeforeTool([&con] { con.Flush(); });
    auto stop_requested = [&keys] { return keys.StopRequested(); };
    vz::Interpreter interpreter(con, &extractors, stop_requested);
    vz::RunContext run(
        con, [&keys] { return keys.Check(); }, stop_requested, interpreter, stats);
    run.stop_signal = [&keys] { return keys.StopSignal(); };
    run.settings.diz = options.diz;
    run.settings.tidy = options.tidy;
    run.settings.deep = options.deep;
    run.settings.jobs = options.jobs;
    run.settings.dry_run = options.dry_run;
    run.settings.verbose = options.verbose;
    // Nothing else is ever asked of an archive's members: the names the patterns match, a
    // description file the archive itself holds, and with --diz the author's own files.
    // With --deep, the texts by other names and the source files too, and the first members
    // of other names, which may be archives.
    extractors.SearchesOnly([&run, searched = vz::SearchWildcards()](std::string_view name) {
      auto is = [&](std::string_view a) { return vz::EqualsIgnoreAsciiCase(name, a); };
      auto other_text = [&](std::string_view item) { return vz::OtherTextNameMatches(item, name); };
      return std::any_of(searched.begin(), searched.end(),
                         [&](const vz::Wildcard& w) { return w.Matches(name); }) ||
             is(run.settings.DescFileName) ||
             (run.settings.diz &&
              std::any_of(std::begin(vz::kAuthorFileNames), std::end(vz::kAuthorFileNames), is)) ||
             (run.settings.deep && (std::any_of(std::begin(vz::kOtherTextNames),
                                                std::end(vz::kOtherTextNames), other_text) ||
                                    vz::SourceMarks(name)));
    });
    // A text is read only as far as its rules read it with --tidy, and an author file with
    // --diz: a member of any size costs the memory of that much, though decoded whole for
    // its check.
    interpreter.KeepPrefix([&run](std::string_view name) -> std::uint64_t {
      if (run.settings.tidy) return vz::kTidyReadBytes;
      auto is = [&](std::string_view a) { return vz::EqualsIgnoreAsciiCase(name, a); };
      bool author =
          std::any_of(std::begin(vz::kAuthorFileNames), std::end(vz::kAuthorFileNames), is);
      return run.settings.diz && author ? vz::kDizReadBytes : 0;
    });
    if (options.deep) extractors.KeepOthers(vz::kDeepOtherMembers);
    // With --diz, of several author files of one name the least deep is read first.
    if (options.diz) {
      extractors.FirstWins([](std::string_view name) {
        for (int i = 0; i < static_cast<int>(std::size(vz::kAuthorFileNames)); ++i) {
          if (vz::EqualsIgnoreAsciiCase(name, vz::kAuthorFileNames[i])) return i;
        }
        return -1;
      });
    }
    int status = vz::RunVukZeda(vz::JoinArguments(options.words), run);
    keys.Restore();
    return summary(status);
  } catch (const vz::FatalError& e) {
    return summary(ReportFatal(con, keys, e));
  } catch (const std::bad_alloc&) {
    return summary(ReportFatal(con, keys, {"Out of memory", "processing"}));
  } catch (const std::system_error& e) {
    return summary(ReportFatal(con, keys, {vz::ErrnoWording(e.code().value()), e.what()}));
  } catch (const std::exception& e) {
    return summary(ReportFatal(con, keys, {"Internal error", e.what()}));
  }
}
