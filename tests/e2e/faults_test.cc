// The run under faults of the machine: a full disk and permissions that refuse a step.
// Whatever fails, the listing is whole (the old bytes, or the new ones with the backup
// beside them), and what the operator needs to finish by hand is named.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scratch.h"

namespace vz {
namespace {

using test::EntryLine;
using test::RunBinary;
using test::RunResult;
using test::ScratchDir;

constexpr size_t kPage = 4096;

// A listing of described entries; each line loses its trailing spaces in the new listing.
std::string DescribedListing(int entries) {
  std::string listing;
  for (int i = 0; i < entries; ++i) {
    listing += EntryLine("F" + std::to_string(i) + ".ZIP", "Described already") + "    \r\n";
  }
  return listing;
}

std::string NewListing(const std::string& old) {
  std::string out;
  for (size_t at = 0; at < old.size();) {
    size_t end = old.find("\r\n", at);
    std::string line = old.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\r\n";
    at = end + 2;
  }
  return out;
}

size_t Pages(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// A small tmpfs (of `options`) inside a scratch directory, for filling up; unmounted before
// the scratch directory goes.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& options = "size=1m,mode=0755") : path_(dir_ / "disk") {
    dir_.MakeDir("disk");
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

  // Fills the disk so that `free_bytes` (in whole pages) stay free.
  void LeaveFree(size_t free_bytes) const {
    struct statvfs fs;
    ASSERT_EQ(statvfs(path_.c_str(), &fs), 0);
    size_t free_now = fs.f_bavail * fs.f_frsize;
    ASSERT_GE(free_now, Pages(free_bytes));
    test::WriteFile(path_ + "/FILLER", std::string(free_now - Pages(free_bytes), 'f'));
  }

 private:
  ScratchDir dir_;
  std::string path_;
  bool mounted_ = false;
};

#define SKIP_UNLESS_MOUNTED(disk)                                                         \
  if (!(disk).mounted()) {                                                                \
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): full-disk " \
                    "behaviour not tested";                                               \
  }

TEST(FullDisk, ATemporaryListingThatCannotBeWrittenIsFatalAndTheListingStays) {
  SmallDisk disk;
  SKIP_UNLESS_MOUNTED(disk);
  const std::string listing = DescribedListing(3000);  // about 180 KB
  test::WriteFile(disk.path() + "/DIR20", listing);
  disk.LeaveFree(listing.size() / 4);
  RunResult r = RunBinary(disk.path(), {"dir20", "dl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\r\nDisk full in vuk-zeda while writing DIR20.TMP\r\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Making Backup"), std::string::npos);
  EXPECT_TRUE(test::ReadFile(disk.path() + "/DIR20") == listing);
}

// Root passes every permission bit, so as root a run is made as nobody
// (test::UnprivilegedUid); as anyone else it runs as that user.
using test::UnprivilegedUid;

// The disk is full when completion begins. The new listing is whole on disk by then, so a
// backup made as a hard link and the rename need no room and the run completes. Where no
// link may be made (a listing of another user's that this one may not write), the backup is
// a copy, which does not fit: the listing stays whole and the new one is named.
TEST(FullDisk, CompletionOnAFullDiskKeepsTheListingWholeAndNamesTheNewOne) {
  const std::string listing = DescribedListing(1000);  // about 60 KB
  const std::string fresh = NewListing(listing);
  struct Case {
    bool links;
    int status;
    std::string message;
  } cases[] = {
      {true, 0, "Making Backup and Implementing NEW File List...\r\nCleaning house...\r\n"},
      {false, 1, "ERROR! Could not make the backup DIR20.BAK"},
  };
  for (const Case& c : cases) {
    int uid = c.links ? -1 : UnprivilegedUid();
    if (!c.links && (uid < 0 || geteuid() != 0)) continue;  // needs a user other than the owner
    SmallDisk disk;
    SKIP_UNLESS_MOUNTED(disk);
    chmod(disk.path().substr(0, disk.path().rfind('/')).c_str(), 0755);
    chmod(disk.path().c_str(), 0777);
    test::WriteFile(disk.path() + "/DIR20", listing);
    chmod((disk.path() + "/DIR20").c_str(), 0644);
    mkdir((disk.path() + "/dl").c_str(), 0755);
    disk.LeaveFree(Pages(fresh.size()) + listing.size() / 2);
    RunResult r = RunBinary(disk.path(), {"dir20", "dl"}, {.uid = uid});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    if (c.links) {
      EXPECT_TRUE(test::ReadFile(disk.path() + "/DIR20") == fresh);
      EXPECT_TRUE(test::ReadFile(disk.path() + "/DIR20.BAK") == listing);
      EXPECT_FALSE(test::FileExists(disk.path() + "/DIR20.TMP"));
    } else {
      EXPECT_NE(r.out.find("The NEW File List is kept in DIR20.TMP"), std::string::npos) << r.out;
      EXPECT_TRUE(test::ReadFile(disk.path() + "/DIR20") == listing);
      EXPECT_TRUE(test::ReadFile(disk.path() + "/DIR20.TMP") == fresh);
      EXPECT_FALSE(test::FileExists(disk.path() + "/DIR20.BAK"));
    }
  }
}

// A scratch file area that the unprivileged user can work in.
struct Area {
  ScratchDir dir;
  Area() {
    chmod(dir.path().c_str(), 0777);
    dir.MakeDir("DL");
    chmod((dir / "DL").c_str(), 0777);
  }
  void Write(const std::string& name, std::string_view bytes, mode_t mode = 0666) const {
    dir.Write(name, bytes);
    chmod((dir / name).c_str(), mode);
  }
};

TEST(Permissions, ARefusedStepIsAClearScreenAndLosesNothing) {
  int uid = UnprivilegedUid();
  if (uid < 0) GTEST_SKIP() << "no unprivileged user (nobody) to run as: permissions not tested";
  const std::string listing = "Area\r\n" + EntryLine("FOO.UNP") + "\r\n";
  const std::string unchanged = "Area\r\n" + EntryLine("FOO.UNP") + "   \r\n";
  std::string described = "Area\r\n" + EntryLine("FOO.UNP") + "  The text of foo\r\n";
  for (int i = 0; i < 4; ++i) described += std::string(31, ' ') + "| \r\n";
  struct Case {
    std::string what;
    void (*fault)(const Area&);
    int status;
    std::string screen;
    std::string result;  // the listing afterwards
  } cases[] = {
      {"read-only listing directory", [](const Area& a) { chmod(a.dir.path().c_str(), 0555); }, 1,
       "ERROR! Could not open temporary output file for processing...", listing},
      {"unreadable DiskDir", [](const Area& a) { chmod((a.dir / "DL").c_str(), 0); }, 0,
       "FOO.UNP       Examining... Unsuccessful\r\n", unchanged},
      // The files of an entry live in memory: a work directory no one may write costs nothing.
      // It is in a start folder of the user's own: in one that others may change, a work
      // directory there before the run could be another user's folder, and is refused.
      {"read-only work directory",
       [](const Area& a) {
         a.dir.MakeDir("$VUKWDIR");
         chmod((a.dir / "$VUKWDIR").c_str(), 0555);
         ASSERT_EQ(chown(a.dir.path().c_str(), UnprivilegedUid(), UnprivilegedUid()), 0);
         chmod(a.dir.path().c_str(), 0755);
       },
       0, "FOO.UNP       Examining... Successful!\r\n", described},
  };
  for (const Case& c : cases) {
    Area area;
    area.Write("DIR20", listing);
    area.Write("DL/FOO.UNP", "The text of foo", 0644);
    c.fault(area);
    RunResult r = RunBinary(area.dir.path(), {"dir20", "dl"}, {.uid = uid});
    chmod(area.dir.path().c_str(), 0777);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.screen), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(area.dir.Read("DIR20"), c.result) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(area.dir.Read("DIR20.BAK"), listing) << c.what;
    }
    EXPECT_FALSE(area.dir.Exists("DIR20.TMP")) << c.what;
    EXPECT_FALSE(area.dir.Exists("$VUKWDIR")) << c.what;
  }
}

// A start directory the user may not write: the work directory cannot be made, and the
// screen gives the system's reason.
TEST(Permissions, AWorkDirectoryThatCannotBeMadeSaysWhy) {
  int uid = UnprivilegedUid();
  if (uid < 0) GTEST_SKIP() << "no unprivileged user (nobody) to run as: permissions not tested";
  const std::string listing = "Area\r\n" + EntryLine("FOO.UNP") + "\r\n";
  Area area;
  area.Write("DIR20", listing);
  ScratchDir start;
  chmod(start.path().c_str(), 0555);
  RunResult r = RunBinary(start.path(), {area.dir / "DIR20", area.dir / "DL"}, {.uid = uid});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("ERROR! Could not create the work directory for processing...\r\n\r\n"
                       "Work Directory: $VUKWDIR\r\nReason: Permission denied\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(area.dir.Read("DIR20"), listing);
  EXPECT_FALSE(area.dir.Exists("DIR20.TMP"));
  EXPECT_TRUE(start.List().empty());
}

// Few descriptors to spare, many extractions at once: a step that cannot open what it needs
// is never an empty result. Every run either ends as a run with no such limit does, byte
// for byte in its listing, or with the error report and the listing untouched; never
// aborted by the C++ runtime, never a listing installed with an entry left blank. Each
// archive holds a megabyte before its text, so that many extractions are under way at once.
TEST(Descriptors, ARunShortOfThemCompletesExactlyOrEndsWithTheErrorReport) {
  constexpr int kArchives = 40;
  ScratchDir area;
  area.MakeDir("DL");
  std::string listing;
  const std::string bulk(1 << 20, 'x');
  for (int i = 0; i < kArchives; ++i) {
    std::string name = "A" + std::to_string(i) + ".ZIP";
    area.Write("DL/" + name, fixtures::Build(fixtures::Format::kZip,
                                             {{"BULK.DAT", bulk}, {"README.TXT", "Text " + name}}));
    listing += EntryLine(name) + "\r\n";
  }
  // Each run in a folder of its own beside the shared DiskDir.
  auto run = [&](std::vector<std::string> args, int max_files, std::string* after) {
    std::filesystem::remove_all(area / "run");
    area.MakeDir("run");
    test::WriteFile(area / "run/DIR20", listing);
    args.insert(args.end(), {"DIR20", "..\\DL"});
    RunResult r = RunBinary(area / "run", args, {.max_files = max_files});
    *after = test::ReadFile(area / "run/DIR20");
    return r;
  };
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, {"--tools"}}) {
    std::string described;
    RunResult unlimited = run(way, 0, &described);
    ASSERT_EQ(unlimited.status, 0) << unlimited.out << unlimited.err;
    ASSERT_EQ(described.find("   \r\n"), std::string::npos) << "an entry left blank\n" << described;
    for (const char* jobs : {"--jobs=1", "--jobs=8", "--jobs=32"}) {
      for (int max_files : {10, 12, 16, 24, 32, 56}) {
        std::vector<std::string> options = way;
        options.push_back(jobs);
        std::string what =
            testing::PrintToString(options) + " ulimit -n " + std::to_string(max_files);
        std::string after;
        RunResult r = run(options, max_files, &after);
        if (r.status == 0) {
          EXPECT_EQ(after, described) << what << "\n" << r.out << r.err;
        } else {
          EXPECT_EQ(r.status, 1) << what << "\n" << r.out << r.err;
          EXPECT_NE(r.out.find(" in vuk-zeda while "), std::string::npos) << what << "\n"
                                                                          << r.out << r.err;
          EXPECT_EQ(after, listing) << what;
        }
      }
    }
  }
}

// A run of a new copy of `listing`, in a folder of its own, from a work directory on a tmpfs
// of `disk` (the scratch disk when empty), with the DiskDir `dl` relative, as typed.
struct WorkDiskRun {
  RunResult result;
  std::string after;   // the listing as the run left it
  std::string backup;  // its backup, empty when there is none
  bool mounted = true;
};

WorkDiskRun RunOnWorkDisk(std::vector<std::string> args, const std::string& listing,
                          const std::string& dl, const std::string& disk) {
  ScratchDir place;  // the listing's folder
  place.MakeDir("work");
  std::optional<SmallDisk> small;
  if (!disk.empty()) small.emplace(disk);
  WorkDiskRun r;
  r.mounted = !small || small->mounted();
  if (!r.mounted) return r;
  const std::string work = small ? small->path() : place / "work";
  place.Write("DIR20", listing);
  args.insert(args.end(), {place / "DIR20", std::filesystem::relative(dl, work)});
  r.result = RunBinary(work, args);
  r.after = place.Read("DIR20");
  if (std::filesystem::exists(place / "DIR20.BAK")) r.backup = place.Read("DIR20.BAK");
  return r;
}

// A work directory on a disk with little room, and extractions running ahead of their turn
// on it: the run either ends exactly as one extraction at a time on a roomy disk does, or
// with the error report and the listing untouched; never with an entry left blank that has
// a text. Where one extraction at a time completes on that disk, every number of jobs does.
// Each archive holds many empty members (an inode each, with --tools) and a bulky one.
TEST(ScarceDisk, ExtractionsAheadNeverChangeTheResult) {
  constexpr int kArchives = 6;
  ScratchDir area;
  area.MakeDir("DL");
  std::string listing;
  std::vector<fixtures::Member> members;
  for (int i = 0; i < 1500; ++i) members.push_back({"F" + std::to_string(i) + ".DAT", ""});
  members.push_back({"BULK.DAT", std::string(2 << 20, '\0')});
  for (int i = 0; i < kArchives; ++i) {
    std::string name = "A" + std::to_string(i) + ".ZIP";
    members.push_back({"ZEDA.TXT", "The text of " + name});
    area.Write("DL/" + name, fixtures::Build(fixtures::Format::kZip, members));
    members.pop_back();
    listing += EntryLine(name) + "\r\n";
  }
  auto run = [&](const std::vector<std::string>& args, const std::string& disk, std::string* after,
                 bool* mounted) {
    WorkDiskRun r = RunOnWorkDisk(args, listing, area / "DL", disk);
    *after = r.after;
    *mounted = r.mounted;
    return r.result;
  };
  const struct {
    const char* what;
    std::string options;
  } disks[] = {
      {"inodes for one extraction", "size=64m,nr_inodes=2200"},
      {"room for one extraction", "size=4m"},
      {"room for no extraction by a tool", "size=2m,nr_inodes=1000"},
      {"no inode for a member", "size=1m,nr_inodes=2"},
      {"no inode for the description file", "size=1m,nr_inodes=3"},
  };
  for (const std::vector<std::string>& way : {std::vector<std::string>{}, {"--tools"}}) {
    std::string described;
    bool mounted = true;
    RunResult roomy = run(way, "", &described, &mounted);
    ASSERT_EQ(roomy.status, 0) << roomy.out << roomy.err;
    ASSERT_EQ(described.find("   \r\n"), std::string::npos) << "an entry left blank\n" << described;
    for (const auto& disk : disks) {
      bool one_at_a_time_completes = false;
      for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=6"}) {
        std::vector<std::string> options = way;
        options.push_back(jobs);
        std::string what = testing::PrintToString(options) + " " + disk.what;
        std::string after;
        RunResult r = run(options, disk.options, &after, &mounted);
        if (!mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): not tested";
        if (r.status == 0) {
          EXPECT_EQ(after, described) << what << "\n" << r.out << r.err;
          if (std::string_view(jobs) == "--jobs=1") one_at_a_time_completes = true;
        } else {
          EXPECT_FALSE(one_at_a_time_completes) << what << "\n" << r.out << r.err;
          EXPECT_EQ(r.status, 1) << what << "\n" << r.out << r.err;
          EXPECT_NE(r.out.find("Disk full in vuk-zeda while "), std::string::npos)
              << what << "\n"
              << r.out << r.err;
          // A listed file is named as typed, never through the work directory.
          EXPECT_EQ(r.out.find("VUKWDIR/.."), std::string::npos) << what << "\n" << r.out;
          EXPECT_EQ(after, listing) << what;
        }
      }
    }
  }
}

void Put16(std::string* out, std::uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string* out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A ZIP of one deflated member of `size` bytes, `line` over and over: a member far larger than
// its archive, compressed a piece at a time so that it is never held whole.
std::string DeflatedZip(const std::string& name, const std::string& line, std::uint32_t size) {
  std::string piece;
  while (piece.size() < (1u << 20)) piece += line;
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  uLong crc = crc32(0, nullptr, 0);
  std::string packed;
  std::vector<unsigned char> out(1 << 16);
  for (std::uint32_t done = 0; done < size;) {
    uInt n = static_cast<uInt>(std::min<std::uint64_t>(piece.size(), size - done));
    auto* in = reinterpret_cast<Bytef*>(piece.data());
    crc = crc32(crc, in, n);
    z.next_in = in;
    z.avail_in = n;
    done += n;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, done == size ? Z_FINISH : Z_NO_FLUSH);
      packed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // The fields a local and a central header share: version 2.0, deflated, no flags.
  auto common = [&](std::string* h) {
    Put16(h, 20);
    Put16(h, 0);
    Put16(h, 8);
    Put32(h, 0x21210000);  // a DOS time and date
    Put32(h, static_cast<std::uint32_t>(crc));
    Put32(h, static_cast<std::uint32_t>(packed.size()));
    Put32(h, size);
    Put16(h, static_cast<std::uint32_t>(name.size()));
    Put16(h, 0);
  };
  std::string zip;
  Put32(&zip, 0x04034b50);
  common(&zip);
  zip += name + packed;
  std::string central;
  Put32(&central, 0x02014b50);
  Put16(&central, 20);
  common(&central);
  for (std::uint32_t v : {0u, 0u, 0u}) Put16(&central, v);  // comment, disk, attributes
  Put32(&central, 0);                                       // external attributes
  Put32(&central, 0);                                       // the local header's offset
  central += name;
  const std::uint32_t central_at = static_cast<std::uint32_t>(zip.size());
  zip += central;
  Put32(&zip, 0x06054b50);
  for (std::uint32_t v : {0u, 0u, 1u, 1u}) Put16(&zip, v);
  Put32(&zip, static_cast<std::uint32_t>(central.size()));
  Put32(&zip, central_at);
  Put16(&zip, 0);
  return zip;
}

// The matching member takes most of the work directory's disk: it is decoded once, so the
// entry is described and the listing replaced.
TEST(ScarceDisk, AMemberOfMostOfTheDiskIsDecodedOnce) {
  ScratchDir area;
  area.MakeDir("DL");
  area.Write("DL/BIG.ZIP", DeflatedZip("README.TXT", "The text of a large upload\r\n", 200u << 20));
  const std::string listing = EntryLine("BIG.ZIP") + "\r\n";
  WorkDiskRun r = RunOnWorkDisk({}, listing, area / "DL", "size=260m");
  if (!r.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): not tested";
  EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
  EXPECT_NE(r.result.out.find("Successful!"), std::string::npos) << r.result.out;
  EXPECT_EQ(r.result.out.find("Disk full"), std::string::npos) << r.result.out;
  EXPECT_TRUE(r.after.starts_with(test::EntryHead("BIG.ZIP") + "The text of a large upload"))
      << r.after;
  EXPECT_EQ(r.backup, listing);
}

// An archive of 100,000 members of 16 bytes that all match *.TXT, on a work directory's disk
// with fewer inodes, or less room, than a file for each would take: the entry is described.
TEST(ScarceDisk, MoreMatchingMembersThanTheDiskHoldsDescribeTheEntry) {
  ScratchDir area;
  area.MakeDir("DL");
  std::vector<fixtures::Member> members;
  for (int i = 0; i < 100000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%06d.TXT", i);
    members.push_back({name, "Part of a text. "});
  }
  area.Write("DL/MANY.ZIP", fixtures::Build(fixtures::Format::kZip, members));
  const std::string listing = EntryLine("MANY.ZIP") + "\r\n";
  for (const char* disk : {"size=1g,nr_inodes=50000", "size=200m"}) {
    WorkDiskRun r = RunOnWorkDisk({}, listing, area / "DL", disk);
    if (!r.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): not tested";
    EXPECT_EQ(r.result.status, 0) << disk << "\n" << r.result.out << r.result.err;
    EXPECT_NE(r.result.out.find("Successful!"), std::string::npos) << disk << "\n" << r.result.out;
    EXPECT_EQ(r.result.out.find("Disk full"), std::string::npos) << disk << "\n" << r.result.out;
    EXPECT_TRUE(r.after.starts_with(test::EntryHead("MANY.ZIP") + "Part of a text"))
        << disk << "\n"
        << r.after.substr(0, 400);
  }
}

}  // namespace
}  // namespace vz
