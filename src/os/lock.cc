// flock locks belong to the open file description, so a descriptor duplicated from the
// run's own keeps the lock when the run closes its files and drops it only at the very end.
#include "os/lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "os/fatal.h"

namespace vz {

HeldLock::Outcome HeldLock::Take(int fd) {
  Fd held(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!held.valid()) FailErrno(errno, "holding a lock");
  while (flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Outcome::kBusy;
    fd_ = std::move(held);
    return Outcome::kNoLocks;
  }
  fd_ = std::move(held);
  return Outcome::kHeld;
}

}  // namespace vz
