// Child processes: how they end, where their standard streams go, which descriptors
// they inherit, and that a reaped pid is never waited for or signalled again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "trv/common/process.hpp"

namespace trv::process {
namespace {

namespace fs = std::filesystem;

// The fixtures are tiny shell scripts run as programs, the way a worker would be.
SpawnRequest shell(std::string script) { return SpawnRequest{"/bin/sh", {"-c", std::move(script)}}; }

// Spawns the request, waits for it to end and returns its exit status.
ExitStatus run_to_end(const SpawnRequest& request) {
  auto child = Child::spawn(request);
  EXPECT_TRUE(child) << child.error().message;
  auto status = child->wait();
  EXPECT_TRUE(status) << status.error().message;
  return *status;
}

class TempFile {
 public:
  // mkstemp creates a uniquely named file, and only its path is kept. Creation failure aborts the
  // run, and the destructor unlinks the file.
  TempFile() {
    std::string pattern = (fs::temp_directory_path() / "trv-process-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = pattern;
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const fs::path& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path path_;
};

TEST(Child, ReportsHowTheProcessEnded) {
  // ExitStatus holds an exit code and a signal number. A process killed by a signal has no code,
  // and success means code 0.
  const std::vector<std::pair<std::string, ExitStatus>> cases = {
      {"exit 0", ExitStatus{0, 0}},
      {"exit 1", ExitStatus{1, 0}},
      {"exit 101", ExitStatus{101, 0}},
      {"kill -SEGV $$", ExitStatus{std::nullopt, SIGSEGV}},
  };
  for (const auto& [script, expected] : cases) {
    ExitStatus status = run_to_end(shell(script));
    EXPECT_EQ(status, expected) << script;
    EXPECT_EQ(status.success(), expected.code == 0) << script;
  }
}

TEST(Child, StandardStreamsGoToTheGivenDescriptorsOrTheNullDevice) {
  TempFile err;
  int fd = ::open(err.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Standard input is unset, so read gets nothing and stderr receives "[]". Standard output goes
  // to the null device, so "discarded" never reaches the file.
  SpawnRequest request = shell("read line; echo \"[$line]\" >&2; echo discarded");
  request.stderr_fd = fd;
  EXPECT_EQ(run_to_end(request), (ExitStatus{0, 0}));
  ::close(fd);
  EXPECT_EQ(err.text(), "[]\n");
}

TEST(Child, InheritsNoDescriptorBeyondTheStandardOnes) {
  TempFile file;
  // The descriptor is moved to 57 and confirmed open in this process. The child's `test -e`
  // exiting with 1 shows that the spawn closed it.
  int opened = ::open(file.path().c_str(), O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(opened, 0);
  ASSERT_EQ(::dup2(opened, 57), 57);
  ::close(opened);
  ASSERT_EQ(::access("/proc/self/fd/57", F_OK), 0);
  EXPECT_EQ(run_to_end(shell("test -e /proc/self/fd/57")), (ExitStatus{1, 0}));
  ::close(57);
}

TEST(Child, StartFailuresCarryTheirTexts) {
  // The exec failure's OS error text reaches the parent. An argument with an embedded NUL is
  // refused with kNulInArgument.
  auto missing = Child::spawn(SpawnRequest{"/nonexistent/kerfwork", {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  auto nul = Child::spawn(SpawnRequest{"/bin/true", {std::string("a\0b", 3)}});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message, kNulInArgument);
}

TEST(Child, KeepsTheExitStatusOnceReapedAndNeverSignalsItAgain) {
  auto child = Child::spawn(shell("exit 4"));
  ASSERT_TRUE(child);
  std::optional<ExitStatus> status;
  // Polls every 5 ms until try_wait returns a status.
  while (!status) {
    auto polled = child->try_wait();
    ASSERT_TRUE(polled) << polled.error().message;
    status = *polled;
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(*status, (ExitStatus{4, 0}));
  // The pid is free for the system to reuse; the handle answers from memory.
  EXPECT_EQ(::waitpid(child->pid(), nullptr, WNOHANG), -1);
  // After reaping, kill reports success without sending a signal, and both waits return the stored
  // status.
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->try_wait().value(), status);
  EXPECT_EQ(child->wait().value(), *status);
}

TEST(Child, KillEndsARunningProcess) {
  auto child = Child::spawn(SpawnRequest{"/bin/sleep", {"30"}});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  EXPECT_TRUE(child->kill());
  // kill sends SIGKILL, so the status has a signal and no exit code.
  EXPECT_EQ(child->wait().value(), (ExitStatus{std::nullopt, SIGKILL}));
}

TEST(Child, DroppingTheHandleKillsAndReapsTheProcess) {
  pid_t pid = -1;
  {
    auto child = Child::spawn(SpawnRequest{"/bin/sleep", {"30"}});
    ASSERT_TRUE(child);
    pid = child->pid();
  }
  // ECHILD from waitpid, and kill(pid, 0) failing, show the destructor both killed and reaped the
  // child.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(Child, AChildReapedElsewhereIsNeitherWaitedForNorSignalled) {
  auto child = Child::spawn(SpawnRequest{"/bin/sleep", {"30"}});
  ASSERT_TRUE(child);
  ::kill(child->pid(), SIGKILL);
  ASSERT_EQ(::waitpid(child->pid(), nullptr, 0), child->pid());
  auto polled = child->try_wait();
  ASSERT_FALSE(polled);
  EXPECT_EQ(polled.error().message, "No child processes (os error 10)");
  auto killed = child->kill();
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().message, "No child processes (os error 10)");
}

}  // namespace
}  // namespace trv::process
