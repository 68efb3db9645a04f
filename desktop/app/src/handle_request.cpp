#include "trv/app/handle_request.hpp"

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "cases.hpp"
#include "trv/app/page_commands.hpp"
#include "trv/common/panic.hpp"

namespace trv::app {

namespace {

// Turns a fault of a request that is no panic (running out of memory, above all) into
// the request's error. Caught inside the scope of the locks, it lets them go in the
// ordinary way instead of poisoning them for the rest of the program; the request's
// transactions and statements have been rolled back and finalized by their owners on
// the way out. A panic passes on and poisons the locks it leaves.
template <class Body>
std::invoke_result_t<Body> without_fault(Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const PanicError&) {
    throw;
  } catch (const std::bad_alloc&) {
    return fail(std::string(kOutOfMemoryFinishing));
  } catch (const std::exception& fault) {
    run_panic_hook(PanicError(fault.what(), std::string("<unknown>")));
    return fail(std::string(kTaskFailedPrefix) + fault.what());
  }
}

cases::Reply dispatch(AppState& state, Request& request) {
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
  return without_fault(
      [&] { return std::visit([&](auto& payload) { return cases::run(context, payload); }, request); });
}

}  // namespace

Result<Reply> handle_request(AppState& state, Request request) {
  // Also a fault outside the locks (while reading a file, say) is answered here.
  return without_fault([&] { return dispatch(state, request); });
}

std::string reply_text(Reply reply) {
  if (auto* text = std::get_if<ReplyText>(&reply)) return std::move(text->text);
  return json::write(std::get<json::Value>(reply), json::KeyOrder::Sorted);
}

}  // namespace trv::app
