#pragma once
// The runner's slot holds at most one ActiveRun: the run that has a worker process.
// The runner fills and empties the slot; everything else only looks at it (a restore
// is refused while it holds a run).
#include <atomic>
#include <memory>
#include <string>

#include "trv/common/panic.hpp"
#include "trv/common/process.hpp"

namespace trv::app {

// The worker's process handle, shared by the slot and the run's watcher. Every
// wait, query and kill goes through it, so an exit status reaped by one of them is
// seen by all and the pid is never signalled after it was reaped.
using WorkerHandle = std::shared_ptr<PoisonableMutex<process::Child>>;

struct ActiveRun {
  std::string run_id;
  WorkerHandle child;
  // Both flags only ever turn from false to true; the watcher reads them once the
  // worker has ended. Cancel and window close set cancel before they kill;
  // stop-and-keep sets keep, then cancel, after its kill, under the handle's lock.
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> keep_requested = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace trv::app
