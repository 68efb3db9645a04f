#include "trv/app/handle_request.hpp"

#include <optional>

#include "cases.hpp"

namespace trv::app {

Result<json::Value> handle_request(AppState& state, Request request) {
  auto file_content = cases::read_before_lock(request);
  // Declared first so it is released last: the runner slot outlives the database
  // lock, in the one lock order of the program.
  std::optional<PoisonableMutex<std::optional<ActiveRun>>::Guard> runner_slot;
  if (std::holds_alternative<requests::Restore>(request)) {
    auto slot = state.active_run.lock();
    if (!slot) return fail(std::string(kRunnerLockUnavailable));
    if ((*slot)->has_value()) return fail("Cancel the active optimization before restoring a backup.");
    runner_slot.emplace(std::move(*slot));
  }
  auto database = state.database.lock();
  if (!database) return fail(std::string(kDatabaseLockUnavailable));
  cases::Context context{state, **database, std::move(file_content)};
  return std::visit([&](auto& payload) { return cases::run(context, payload); }, request);
}

}  // namespace trv::app
