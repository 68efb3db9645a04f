#include "startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "trv/app/setup.hpp"
#include "trv/common/panic.hpp"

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

std::optional<std::filesystem::path> log_directory(const EnvLookup& env) { return app::startup_log_directory(env); }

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

void install_error_reporting() {
  auto previous = std::make_shared<PanicHook>();
  *previous = set_panic_hook([previous](const PanicError& panic) {
    if (STARTING.load()) report_error(panic.report());
    if (*previous) (*previous)(panic);
  });
}

}  // namespace trv::shell::startup
