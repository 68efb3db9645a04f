#include "main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>


namespace trv::shell {

void post_to_main(std::function<void()> task) {
  auto* heap_task = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void exit_after_panic() {
  std::fflush(nullptr);
  // Nothing above the failing callback may run on: the GUI toolkit is mid-call.
  std::_Exit(kPanicExitStatus);
}

void run_guarded(const std::function<void()>& body) {
  if (!catch_panic(body)) exit_after_panic();
}

}  // namespace trv::shell
