// One run at a time per listing and per work directory: exclusive locks taken without
// waiting on an open file or folder, each held on a descriptor of its own until the run ends.
#ifndef VZ_OS_LOCK_H_
#define VZ_OS_LOCK_H_

#include "os/descriptors.h"

namespace vz {

class HeldLock {
 public:
  enum class Outcome {
    kHeld,     // this run holds it now
    kBusy,     // another process holds it
    kNoLocks,  // the file system keeps none (the run goes on unguarded)
  };

  // Locks the file or folder `fd` refers to; the lock stays when `fd` is closed.
  Outcome Take(int fd);
  // The locked file itself, for the steps that must act on the very file that was locked.
  const Fd& fd() const { return fd_; }

 private:
  Fd fd_;
};

}  // namespace vz

#endif  // VZ_OS_LOCK_H_
