#include "trv/common/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace trv::process {

namespace {

constexpr const char* kNullDevice = "/dev/null";

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Answers 0 or the error number of the first step that failed.
  int prepare(const SpawnRequest& request) {
    if (!attr_ok_ || !actions_ok_) return ENOMEM;
    // The calling thread may block signals or its process ignore some (SIGPIPE);
    // the worker starts with neither.
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    if (int e = ::posix_spawnattr_setsigmask(&attr_, &empty)) return e;
    if (int e = ::posix_spawnattr_setsigdefault(&attr_, &all)) return e;
    if (int e = ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) return e;
    if (int e = connect(0, request.stdin_fd, O_RDONLY)) return e;
    if (int e = connect(1, request.stdout_fd, O_WRONLY)) return e;
    if (int e = connect(2, request.stderr_fd, O_WRONLY)) return e;
    // Descriptors the parent's other threads opened without close-on-exec must not
    // leak into the worker.
    return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  int connect(int target, int source, int null_flags) {
    if (source < 0) return ::posix_spawn_file_actions_addopen(&actions_, target, kNullDevice, null_flags, 0);
    return ::posix_spawn_file_actions_adddup2(&actions_, source, target);
  }

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

ExitStatus decode(int wait_status) {
  if (WIFEXITED(wait_status)) return ExitStatus{WEXITSTATUS(wait_status), 0};
  return ExitStatus{std::nullopt, WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0};
}

}  // namespace

Result<Child> Child::spawn(const SpawnRequest& request) {
  std::string program = request.program.string();
  if (holds_nul(program)) return fail(std::string(kNulInArgument));
  std::vector<std::string> texts;
  texts.reserve(request.args.size() + 1);
  texts.push_back(program);
  for (const std::string& arg : request.args) {
    if (holds_nul(arg)) return fail(std::string(kNulInArgument));
    texts.push_back(arg);
  }
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (int e = setup.prepare(request)) return fail(AppError::from_errno(e));
  pid_t pid = -1;
  // glibc starts the child with a vfork-like clone and reports a failed exec as
  // the call's error, so a missing or unrunnable program fails here.
  if (int e = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), environ)) {
    return fail(AppError::from_errno(e));
  }
  return Child(pid);
}

Child::~Child() {
  if (pid_ <= 0 || status_ || lost_) return;
  ::kill(pid_, SIGKILL);
  (void)wait_for(0);
}

Result<std::optional<ExitStatus>> Child::wait_for(int options) {
  if (status_) return status_;
  if (lost_ || pid_ <= 0) return fail(AppError::from_errno(ECHILD));
  int wait_status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &wait_status, options);
  } while (reaped < 0 && errno == EINTR);
  if (reaped < 0) {
    const int error = errno;
    if (error == ECHILD) lost_ = true;
    return fail(AppError::from_errno(error));
  }
  if (reaped == 0) return std::optional<ExitStatus>();
  status_ = decode(wait_status);
  return status_;
}

Result<std::optional<ExitStatus>> Child::try_wait() { return wait_for(WNOHANG); }

Result<ExitStatus> Child::wait() {
  auto status = wait_for(0);
  if (!status) return std::unexpected(std::move(status.error()));
  return **status;
}

Result<void> Child::kill() {
  if (status_) return {};
  if (lost_ || pid_ <= 0) return fail(AppError::from_errno(ECHILD));
  // Not reaped yet, so the pid is still this child's (at worst a zombie).
  if (::kill(pid_, SIGKILL) != 0) return fail(AppError::from_errno(errno));
  return {};
}

}  // namespace trv::process
