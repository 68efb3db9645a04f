#pragma once
// The application core behind every host (the window, the loopback test host, the
// command driver): setup, the shared AppState and the router of the five page
// commands. `command` and `start_optimization` run on the pool for blocking work and
// answer from there; the three other run commands answer on the calling thread.
#include <memory>
#include <string>

#include "trv/app/app_state.hpp"
#include "trv/app/page_commands.hpp"
#include "trv/app/setup.hpp"
#include "trv/app/task_pool.hpp"

namespace trv::app {

class ApplicationCore final : public PageCommands {
 public:
  explicit ApplicationCore(SetupOptions options = {});
  // Waits for the calls in progress, then closes every export session left open,
  // which removes its temporary file.
  ~ApplicationCore() override;

  std::expected<void, std::string> setup() override;
  bool handle(PageCall call) override;
  void window_destroyed() override;

  // The shared state once setup has succeeded, else null.
  std::shared_ptr<AppState> state() const { return state_; }

  // Test hook: a pool thread panics while it holds the database lock, as a data
  // request that ended abnormally would; the lock stays poisoned from then on.
  // Returns when that thread has let go.
  void poison_database_for_test();

 private:
  void route_command(PageCall call);
  void route_start_optimization(PageCall call);
  void route_run_command(PageCall call);

  SetupOptions options_;
  std::shared_ptr<AppState> state_;
  std::unique_ptr<TaskPool> pool_;
};

}  // namespace trv::app
