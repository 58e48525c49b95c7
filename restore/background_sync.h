// Writing back what a run has written while it runs, instead of after it.
//
// A durable ending puts everything on the disk with one sync of the
// filesystem. Left to itself the kernel writes a run's files back only
// seconds after they were written, so that sync used to do all of the
// writing while the run waited: for many small files as long as a third of
// the whole run. This thread asks for that writing every few milliseconds, so
// the kernel does it beside the run, and the final sync finds little left.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/platform.h"

namespace arv {

class TBackgroundSync {
 public:
  // Syncs the filesystem of folder every pause until Stop, where the
  // system can sync a whole filesystem; otherwise does nothing.
  explicit TBackgroundSync(std::shared_ptr<const platform::TFileHandle> folder,
                           std::chrono::milliseconds pause = std::chrono::milliseconds(20));
  ~TBackgroundSync() { Stop(); }
  TBackgroundSync(const TBackgroundSync&) = delete;
  TBackgroundSync& operator=(const TBackgroundSync&) = delete;

  // Ends the thread, after the sync it is in. The first failure a sync
  // met, or 0: the system reports a failure to write back once to each
  // open file, so the final sync on the same folder would not see it again.
  platform::TErrorCode Stop();

 private:
  void Run();

  std::shared_ptr<const platform::TFileHandle> FFolder;
  std::chrono::milliseconds FPause;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  platform::TErrorCode FError = 0;
  std::thread FThread;
};

}  // namespace arv
