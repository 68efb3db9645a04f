#include "startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "app_identity.hpp"

namespace trv::shell::startup {

std::atomic<bool> STARTING{true};

std::string log_entry(std::int64_t seconds, std::int64_t nanoseconds, std::string_view message) {
  std::string entry = "SystemTime { tv_sec: " + std::to_string(seconds) + ", tv_nsec: " + std::to_string(nanoseconds) +
                      " }: ";
  entry.append(message);
  entry.append("\n\n");
  return entry;
}

std::string log_entry(std::chrono::system_clock::time_point when, std::string_view message) {
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  std::int64_t seconds = since_epoch / 1'000'000'000;
  std::int64_t nanoseconds = since_epoch % 1'000'000'000;
  if (nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += 1'000'000'000;
  }
  return log_entry(seconds, nanoseconds, message);
}

std::optional<std::filesystem::path> log_directory(const EnvLookup& env) {
  std::optional<std::string> base = env("LOCALAPPDATA");
  if (!base) base = env("XDG_STATE_HOME");
  if (!base) return std::nullopt;
  return std::filesystem::path(*base) / std::string(kAppId);
}

namespace {

// Writes all of `text`, retrying short writes; a failure is reported as false.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string record_startup_failure(std::string_view message, const EnvLookup& env,
                                   std::chrono::system_clock::time_point now) {
  std::string user_text(kUserHeading);
  user_text.append(message);

  std::optional<std::filesystem::path> directory = log_directory(env);
  if (!directory) return user_text;
  std::error_code error;
  std::filesystem::create_directories(*directory, error);
  if (error) return user_text;
  std::filesystem::path file = *directory / std::string(kLogFileName);
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return user_text;
  (void)write_all(fd, log_entry(now, message));
  ::close(fd);
  user_text.append("\n\nError log: ");
  user_text.append(file.string());
  return user_text;
}

void report_error(std::string_view message) {
  std::string text = record_startup_failure(message, process_environment(), std::chrono::system_clock::now());
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string panic_text(const PanicInfo& panic) {
  std::string text = "panicked at " + panic.location + ":";
  if (!panic.message.empty()) text += "\n" + panic.message;
  return text;
}

namespace {

void standard_report(const PanicInfo& panic) {
  std::string text = "\nthread '" + panic.thread + "' " + panic_text(panic) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}

PanicHook& installed_hook() {
  static PanicHook hook = standard_report;
  return hook;
}

}  // namespace

void install_error_reporting() {
  std::lock_guard lock(hook_mutex());
  PanicHook previous = std::exchange(installed_hook(), PanicHook());
  installed_hook() = [previous = std::move(previous)](const PanicInfo& panic) {
    if (STARTING.load()) report_error(panic_text(panic));
    previous(panic);
  };
}

void report_panic(const PanicInfo& panic) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = installed_hook();
  }
  hook(panic);
}

std::string location_text(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

void raise_panic(const std::string& message, std::source_location where) { throw LocatedPanic(message, where); }

PanicInfo current_panic(std::string thread, std::source_location fallback) {
  PanicInfo info{.message = {}, .location = location_text(fallback), .thread = std::move(thread)};
  try {
    throw;
  } catch (const LocatedPanic& panic) {
    info.message = panic.what();
    info.location = location_text(panic.where());
  } catch (const std::exception& error) {
    info.message = error.what();
  } catch (...) {
    info.message.clear();  // a payload without text
  }
  return info;
}

}  // namespace trv::shell::startup
