#pragma once
// Work that must happen on the GUI thread, and the guard around every callback GLib
// makes into this program: an escaping panic cannot unwind through C frames, so the
// guard reports it as the main thread's panic and ends the process with status 101.
#include <functional>

#include "trv/common/panic.hpp"

namespace trv::shell {

using trv::kPanicExitStatus;

// Queues `task` on the default main context; tasks posted earlier run earlier.
// Callable from any thread.
void post_to_main(std::function<void()> task);

// Ends the process after a panic has been reported.
[[noreturn]] void exit_after_panic();

// Runs `body`; a panic escaping it (already reported by the panic hook) ends the process.
void run_guarded(const std::function<void()>& body);

}  // namespace trv::shell
