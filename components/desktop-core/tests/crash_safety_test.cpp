/*
 * Checks that killing a writer process at random moments never leaves part of a transaction
 * behind. `Child` starts the writer binary with `posix_spawn`, piping its standard output back to
 * the test, and kills and reaps it on demand or when destroyed. Each of 50 rounds waits for the
 * writer's "ready" line and sleeps 0 to 25 ms. It then kills the writer with SIGKILL, reopens the
 * database and checks integrity. Finally it checks that every key group holds exactly 2000 rows
 * before emptying the table for the next round.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "test_support.hpp"

// Lets the writer inherit this process's environment.
extern char** environ;

namespace trv::core::testing {
namespace {

// The writer process, killed and reaped when the handle goes, never signalled
// once reaped.
class Child {
 public:
  static Child spawn(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // The child keeps only its duplicated stdout, so the read end reaches end of file once the
    // child exits.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Child child;
    int rc = posix_spawn(&child.pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the write end for the same reason; otherwise `first_line` would block
    // after the child died.
    close(pipe_fds[1]);
    child.out_ = pipe_fds[0];
    if (rc != 0) child.pid_ = -1;
    return child;
  }
  Child() = default;
  // The moved-from handle is left with -1 in both fields, so its destructor neither kills nor
  // closes anything.
  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)) {}
  ~Child() {
    kill_and_reap();
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0; }
  // Reads the first line the child prints.
  std::string first_line() {
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int kill_and_reap() {
    if (pid_ <= 0) return -1;
    // Clearing `pid_` after `waitpid` keeps a later call from signalling a process id the system
    // may have reused.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(CrashSafety, KilledWriterLeavesWholeTransactionsOnly) {
  TempDir dir;
  fs::path file = dir / "db.sqlite";
  { open_database(file); }
  std::int64_t committed_rows = 0;
  // A fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 25000);
  for (int repetition = 0; repetition < 50; ++repetition) {
    SCOPED_TRACE(repetition);
    Child writer = Child::spawn({TRV_CRASH_WRITER, file.string()});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.first_line(), "ready");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    int status = writer.kill_and_reap();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended by itself: " << status;

    auto db = Database::open(file);
    ASSERT_TRUE(db) << db.error().message;
    ASSERT_EQ(text_scalar(db->conn, "PRAGMA integrity_check"), "ok");
    // Groups keys by their text up to the first colon. Any group whose size is not 2000 would be a
    // transaction that survived only in part.
    EXPECT_EQ(scalar(db->conn,
                     "SELECT count(*) FROM (SELECT substr(key,1,instr(key,':')) AS g FROM settings"
                     " GROUP BY g HAVING count(*)<>2000)"),
              0);
    committed_rows += scalar(db->conn, "SELECT count(*) FROM settings");
    // Keeps the file small so every round checks quickly.
    exec(db->conn, "DELETE FROM settings");
  }
  // If every kill had landed before a commit, the rounds would have proved nothing.
  EXPECT_GT(committed_rows, 0) << "no transaction ever committed";
}

}  // namespace
}  // namespace trv::core::testing
