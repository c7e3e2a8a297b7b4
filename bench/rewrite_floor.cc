// The least a durable rewrite of a listing costs, for the benchmarks to compare a pass-through
// run with: the listing read once and written once to a temporary file, which is flushed; the
// backup a hard link to the old listing; the new file renamed over the listing; the folder
// flushed after each step.
//
//   vz-rewrite-floor LISTING    writes LISTING.TMP, then LISTING.BAK and the new LISTING
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool Fail(const std::string& what) {
  perror(what.c_str());
  return false;
}

bool Rewrite(const std::string& listing) {
  const std::string temp = listing + ".TMP", backup = listing + ".BAK", link = backup + ".new";
  int in = open(listing.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (in < 0 || out < 0 || dir < 0) return Fail("open");
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) return Fail("read");
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) return Fail("write");
      done += w;
    }
  }
  if (fsync(out) != 0 || close(out) != 0) return Fail("fsync");
  unlink(link.c_str());
  if (::link(listing.c_str(), link.c_str()) != 0 || rename(link.c_str(), backup.c_str()) != 0 ||
      fsync(dir) != 0) {
    return Fail("backup");
  }
  if (rename(temp.c_str(), listing.c_str()) != 0 || fsync(dir) != 0) return Fail("rename");
  close(in);
  close(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vz-rewrite-floor LISTING\n");
    return 2;
  }
  return Rewrite(argv[1]) ? 0 : 1;
}
