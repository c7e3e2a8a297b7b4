// A run killed outright (SIGKILL: no handler, no clean-up) at any moment must leave the
// listing whole: the old bytes or the complete new ones, never a mix and never none. The
// moments are drawn from a fixed seed over the whole run and, more densely, over
// completion, where the backup and the new listing are written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

constexpr int kEntries = 3000;
constexpr int kKills = 300;

// A file area of blank UNP entries, blank ZIP entries and described ones.
std::string MakeArea(const ScratchDir& files) {
  std::string listing = "Files of the area\r\n";
  for (int i = 0; i < kEntries; ++i) {
    std::string stem = "F" + std::to_string(i);
    if (i % 300 == 7) {
      files.Write(stem + ".ZIP", fixtures::Build(fixtures::Format::kZip,
                                                 {{"README.TXT", "Archive " + stem + " text"}}));
      listing += EntryLine(stem + ".ZIP") + "\r\n";
    } else if (i % 10 == 0) {
      files.Write(stem + ".UNP", "The text of " + stem + ", a file that describes itself.");
      listing += EntryLine(stem + ".UNP") + "\r\n";
    } else {
      listing += EntryLine(stem + ".EXE", "Already described") + "\r\n";
    }
  }
  return listing;
}

struct Outcome {
  int old_listing = 0;
  int old_with_backup = 0;  // killed between the backup and the replacement
  int new_listing = 0;
  int leftovers = 0;  // names beside the listing other than its own, its backup and the temporary
};

TEST(Kill, TheListingIsAlwaysOldOrNewNeverPartial) {
  ScratchDir files;
  const std::string old_listing = MakeArea(files);
  std::string new_listing;
  std::chrono::microseconds run_time{}, completion_time{};
  {
    ScratchDir area;
    area.Write("DIR20", old_listing);
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunBinary(area.path(), {"dir20", files.path(), "2"});
    run_time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    new_listing = area.Read("DIR20");
    ASSERT_NE(new_listing, old_listing);
    ASSERT_NE(new_listing.find("Archive F7 text"), std::string::npos);
    // Completion takes a small part of the run; its copies are aimed at separately.
    std::printf("full run: %lld us\n", static_cast<long long>(run_time.count()));
    completion_time = std::max(run_time / 20, std::chrono::microseconds(20000));
  }
  std::mt19937 random(20240516);
  Outcome seen;
  for (int i = 0; i < kKills; ++i) {
    bool at_completion = i % 3 == 2;
    auto span = at_completion ? completion_time : run_time;
    int delay = std::uniform_int_distribution<int>(0, static_cast<int>(span.count()))(random);
    ScratchDir area;
    area.Write("DIR20", old_listing);
    RunResult r = RunBinary(area.path(), {"dir20", files.path(), "2"},
                            {.signal_after = at_completion ? "Making Backup" : "*** Working",
                             .signal = SIGKILL,
                             .signal_delay_us = delay});
    ASSERT_TRUE(area.Exists("DIR20")) << "kill " << i << ": the listing is gone";
    std::string listing = area.Read("DIR20");
    bool is_old = listing == old_listing, is_new = listing == new_listing;
    ASSERT_TRUE(is_old || is_new) << "kill " << i << " after " << delay << " us: " << listing.size()
                                  << " bytes, neither old nor new";
    if (area.Exists("DIR20.BAK")) {
      ASSERT_TRUE(area.Read("DIR20.BAK") == old_listing) << "kill " << i << ": partial backup";
    }
    ASSERT_TRUE(is_old || area.Exists("DIR20.BAK")) << "kill " << i << ": new without backup";
    for (const std::string& name : area.List()) {
      if (name != "DIR20" && name != "DIR20.BAK" && name != "DIR20.TMP" && name != "$VUKWDIR") {
        ++seen.leftovers;
      }
    }
    if (is_new) {
      ++seen.new_listing;
    } else if (area.Exists("DIR20.BAK")) {
      ++seen.old_with_backup;
    } else {
      ++seen.old_listing;
    }
  }
  std::printf(
      "kill points: %d, whole listings: %d (old %d, old with backup %d, new %d); "
      "other files left beside the listing: %d\n",
      kKills, seen.old_listing + seen.old_with_backup + seen.new_listing, seen.old_listing,
      seen.old_with_backup, seen.new_listing, seen.leftovers);
}

}  // namespace
}  // namespace vz
