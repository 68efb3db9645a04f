/*
 * Keeps one process-wide panic hook behind a mutex. panic builds a PanicError, runs the installed
 * hook, then throws the error. Until set_panic_hook replaces it, the default hook writes the
 * report to stderr.
 */
#include "trv/common/panic.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace trv {

namespace {

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}

PanicHook& installed_hook() {
  static PanicHook hook = default_panic_hook();
  return hook;
}

}  // namespace

PanicHook default_panic_hook() {
  return [](const PanicError& error) {
    const bool main_thread = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    std::string text = std::string("thread '") + (main_thread ? "main" : "<unnamed>") + "' " + error.report() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
}

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  return std::exchange(installed_hook(), std::move(hook));
}

void run_panic_hook(const PanicError& error) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    // The hook is copied under the lock and called outside it, so a hook can call set_panic_hook
    // without deadlocking.
    hook = installed_hook();
  }
  if (hook) hook(error);
}

void panic(const std::string& message, std::source_location where) {
  PanicError error(message, where);
  run_panic_hook(error);
  throw error;
}

}  // namespace trv
