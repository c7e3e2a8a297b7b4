// The --deep search on arbitrary bytes as a listed archive of any kind, through the real
// interpreter and work directory: archives inside it of any depth or number, a library, a
// source file's comment. It ends (no recursion on archive data, bounded work), a text it
// takes lies at most three archives deep, and it leaves every archive it entered.
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "candidate/candidate.h"
#include "dos/interpreter.h"
#include "fuzz/fuzz_check.h"
#include "listing/reader.h"
#include "os/descriptors.h"
#include "os/files.h"
#include "tools/extractors.h"

namespace {

using vz::fuzz::Require;

constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "ARC", "PAK", "HYP", "ZOO"};

// One work directory for the whole run of the fuzzer, as a run has one.
struct Run {
  Run() {
    char scratch[] = "/tmp/vz-deep-fuzz-XXXXXX";
    Require(mkdtemp(scratch) != nullptr, "a scratch folder");
    root = scratch;
    Require(vz::MakeFolder(root + "/DL", 0700) && vz::MakeFolder(root + "/$VUKWDIR", 0700) &&
                vz::ChangeDirectory(root + "/$VUKWDIR"),
            "the work directory");
    start = vz::Dir::Open(root);
    work = vz::Dir::Open(".");
    interpreter.SetWorkDirectory({start, work, "$VUKWDIR", "$VUKWDIR"});
  }
  std::string root;
  int screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
  vz::Console console{screen};
  vz::Extractors extractors{[](std::string_view) {}};
  vz::Interpreter interpreter{console, &extractors, [] { return false; }};
  vz::Dir start, work;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Run* run = [] {
    auto* r = new Run;
    r->extractors.KeepOthers(vz::kDeepOtherMembers);
    // The scratch folder goes when the fuzzer ends.
    std::atexit([] { std::filesystem::remove_all(run->root); });
    return r;
  }();
  if (size < 1) return 0;
  std::string name = std::string("A.") + kExtensions[data[0] % std::size(kExtensions)];
  bool tidy = data[0] & 0x80, diz = data[0] & 0x40;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    std::ofstream file(run->root + "/DL/" + name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(file.good(), "the listed archive written");
  }
  vz::ListingEntry entry;
  std::string line = name + std::string(12 - name.size(), ' ') + "     1234  01-16-93";
  vz::MakeEntry(line, &entry);
  vz::InputFile desc;
  std::vector<std::string> ready_lines;
  std::string source;
  bool from_author = false;
  std::function<int()> no_key = [] { return 0; };
  std::function<bool()> no_stop = [] { return false; };
  const std::string disk_dir = "DL\\", desc_name = "$VUKDESC";
  vz::AcquireContext context{.console = run->console,
                             .check_key = no_key,
                             .gateway = run->interpreter,
                             .desc = desc,
                             .disk_dir = disk_dir,
                             .desc_file_name = desc_name,
                             .diz = diz,
                             .tidy = tidy,
                             .deep = true,
                             .desc_lines = 3,
                             .ready_lines = ready_lines,
                             .from_author = from_author,
                             .stop_requested = no_stop,
                             .source = source};
  vz::CandidateOutcome outcome = vz::AcquireCandidate(entry, context);
  Require(outcome == vz::CandidateOutcome::kReady || outcome == vz::CandidateOutcome::kNotFound,
          "the search ends with a text or without one");
  if (outcome == vz::CandidateOutcome::kReady) {
    std::string_view path = source;
    if (path.starts_with("the opening comment of ")) path.remove_prefix(23);
    Require(
        static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) <= vz::kMaxInnerDepth,
        "a text lies at most three archives deep");
  }
  Require(!run->interpreter.LeaveArchive(), "the search leaves every archive it entered");
  desc.Close();
  return 0;
}
