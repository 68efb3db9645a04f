#pragma once
// Child processes of a multi-threaded program: started with posix_spawn (no fork of
// the parent, no shell), with every descriptor other than the three standard ones
// closed in the child, and watched through one handle that remembers the exit status
// once the process has been reaped, so its pid is never signalled or waited for again
// after the system may have given that pid to another process.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trv/common/error.hpp"

namespace trv::process {

// The text of a program path or argument that holds a NUL byte: the system would cut
// it there and run or name something else.
inline constexpr std::string_view kNulInArgument = "nul byte found in provided data";

// How a reaped process ended.
struct ExitStatus {
  // Set when the process called exit; else it was ended by `signal`.
  std::optional<int> code;
  int signal = 0;

  bool success() const { return code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

struct SpawnRequest {
  std::filesystem::path program;
  // The arguments after the program name; argv[0] is the program path.
  std::vector<std::string> args;
  // Descriptors that become the child's standard input, output and error; -1
  // connects that stream to the null device. The caller keeps ownership.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

class Child {
 public:
  // Starts the program with the parent's environment and working directory, the
  // signal mask empty and every signal at its default action. A program that cannot
  // be started fails with the system error's text.
  static Result<Child> spawn(const SpawnRequest& request);

  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), status_(other.status_), lost_(other.lost_) {}
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A process that has not been reaped yet is killed and reaped, so none outlives
  // its handle as a running worker or a zombie.
  ~Child();

  pid_t pid() const { return pid_; }

  // Without blocking: the exit status once the process has ended (reaping it the
  // first time), nothing while it runs, or the wait's error text.
  Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the process has ended and answers its exit status.
  Result<ExitStatus> wait();
  // Sends SIGKILL unless the process has been reaped already, in which case
  // nothing is sent and the call succeeds.
  Result<void> kill();

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  Result<std::optional<ExitStatus>> wait_for(int options);

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  // Set when the system no longer knows the pid as our child (someone else reaped
  // it): from then on it is neither signalled nor waited for.
  bool lost_ = false;
};

}  // namespace trv::process
