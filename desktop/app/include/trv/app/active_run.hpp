#pragma once
// The runner's slot holds at most one ActiveRun: the run that has a worker process.
// The runner fills and empties the slot; everything else only looks at it (a restore
// is refused while it holds a run).
#include <atomic>
#include <memory>
#include <string>

namespace trv::app {

struct ActiveRun {
  std::string run_id;
  // The runner adds the worker's process handle here, shared with the run's watcher.
  // Both flags only ever turn from false to true; the watcher reads them once the
  // worker has ended.
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> keep_requested = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace trv::app
