#include "background_sync.h"

#include <utility>

namespace arv {

TBackgroundSync::TBackgroundSync(std::shared_ptr<const platform::TFileHandle> folder, std::chrono::milliseconds pause)
    : FFolder(std::move(folder)), FPause(pause) {
  if (FFolder && *FFolder && platform::CanSyncFileSystem()) FThread = std::thread([this] { Run(); });
}

void TBackgroundSync::Run() {
  std::unique_lock lock(FMutex);
  // At least once, however short the run: what an earlier writer of the
  // filesystem left unwritten goes too, which the final sync would wait for.
  // A sync that finds nothing to write still costs the filesystem a commit:
  // a pause between two keeps that cost small beside the writing it saves.
  do {
    lock.unlock();
    platform::TErrorCode err = platform::SyncFileSystem(*FFolder);
    lock.lock();
    if (err && !FError) FError = err;
  } while (!FWake.wait_for(lock, FPause, [this] { return FStop; }));
}

platform::TErrorCode TBackgroundSync::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FWake.notify_one();
  if (FThread.joinable()) FThread.join();
  std::lock_guard lock(FMutex);
  return FError;
}

}  // namespace arv
