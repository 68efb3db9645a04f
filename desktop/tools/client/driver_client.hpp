#pragma once
// Runs trevamorix-driver as a child process for tests and benchmarks: posix_spawn
// with pipes, no shell. Lines go to its standard input one at a time; since the driver answers each
// call before reading the next line, the next output line that is not a channel
// message is the answer to the line just sent.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trv/common/json.hpp"

extern char** environ;

namespace trv::driver::client {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trv-driver-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// `text` as a JSON string, to be spliced into a request line.
inline std::string quoted(const std::string& text) {
  std::string out;
  json::write_string(out, text);
  return out;
}
inline std::string quoted(const fs::path& path) { return quoted(path.string()); }

// The answer to one call: `ok` holds the reply's JSON text, else `err` the text.
struct Answer {
  std::optional<std::string> ok;
  std::string err;

  bool operator==(const Answer&) const = default;
};

inline Answer ok(std::string json) { return Answer{std::move(json), ""}; }
inline Answer err(std::string text) { return Answer{std::nullopt, std::move(text)}; }

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return answer.ok ? out << "ok " << *answer.ok : out << "err " << answer.err;
}

class DriverProcess {
 public:
  // `env` overrides (or, with nullopt, removes) variables of this process's environment.
  // A `launcher` (a program path and its arguments) runs the driver: it is started with
  // them and the driver's path as its last argument.
  DriverProcess(const std::string& program, const std::map<std::string, std::optional<std::string>>& env,
                const fs::path& stderr_file, const std::vector<std::string>& launcher = {}) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      auto equals = text.find('=');
      if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : env) {
      if (value)
        merged[name] = *value;
      else
        merged.erase(name);
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : merged) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = launcher;
    words.push_back(program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }

  ~DriverProcess() {
    if (pid_ > 0) finish();
  }

  // Sends one line and answers the call's answer (channel lines are kept aside).
  // With a wait, an answer that has not come by then is reported as kNoAnswerYet.
  Answer send(const std::string& line, std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    write_line(line);
    const auto deadline = std::chrono::steady_clock::now() + wait.value_or(std::chrono::milliseconds(0));
    for (;;) {
      if (wait && !readable_before(deadline)) return err(kNoAnswerYet);
      auto text = read_line();
      if (!text) return err("<the driver ended before answering>");
      if (text->rfind("{\"channel\":", 0) == 0) {
        channel_lines.push_back(*text);
        continue;
      }
      return parse_answer(*text);
    }
  }

  // {"id":<n>,"cmd":<command>,"args":<args>} with a running id.
  Answer call(const std::string& command, const std::string& args_json,
              std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    return send("{\"id\":" + std::to_string(++next_id_) + ",\"cmd\":\"" + command + "\",\"args\":" + args_json + "}",
                wait);
  }
  // The data request `command` with the given request document.
  Answer request(const std::string& request_json, std::optional<std::chrono::milliseconds> wait = std::nullopt) {
    return call("command", "{\"request\":" + request_json + "}", wait);
  }
  // The answer of the call sent last, after send() reported kNoAnswerYet.
  Answer late_answer() {
    auto text = read_line();
    return text ? parse_answer(*text) : err("<the driver ended before answering>");
  }

  void write_line(const std::string& line) {
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  std::optional<std::string> read_line() {
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the input, collects the remaining output lines and answers the exit status.
  int finish() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    while (auto line = read_line()) rest.push_back(*line);
    ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid() const { return pid_; }

  static constexpr const char* kNoAnswerYet = "<no answer in the time given>";

  std::vector<std::string> channel_lines;
  std::vector<std::string> rest;

 private:
  // True once a whole line is buffered or the driver has written more, before the deadline.
  bool readable_before(std::chrono::steady_clock::time_point deadline) {
    if (buffer_.find('\n') != std::string::npos) return true;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{out_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled > 0) return true;
      if (polled < 0 && errno != EINTR) return true;  // let the read report it
    }
  }

  static Answer parse_answer(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed) return err("<unreadable answer> " + line);
    if (const json::Value* value = parsed->get("ok")) return ok(json::write(*value, json::KeyOrder::Inserted));
    if (const json::Value* text = parsed->get("err"); text && text->is_string()) return err(*text->as_string());
    return err("<odd answer> " + line);
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  int next_id_ = 0;
};

// The address space a process has mapped, from /proc; 0 when unknown.
inline std::uint64_t mapped_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Leaves a process `room` bytes of address space beyond what it has mapped now, so
// that a larger allocation fails, until dropped. Only the soft limit is lowered, so it
// can be lifted again.
class AddressSpaceRoom {
 public:
  AddressSpaceRoom(pid_t pid, std::uint64_t room) : pid_(pid) {
    const std::uint64_t mapped = mapped_bytes(pid);
    rlimit limited{mapped + room, RLIM_INFINITY};
    lowered_ = mapped > 0 && ::prlimit(pid, RLIMIT_AS, &limited, &previous_) == 0;
  }
  ~AddressSpaceRoom() {
    if (lowered_) ::prlimit(pid_, RLIMIT_AS, &previous_, nullptr);
  }
  AddressSpaceRoom(const AddressSpaceRoom&) = delete;
  AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;

  bool lowered() const { return lowered_; }

 private:
  pid_t pid_;
  rlimit previous_{};
  bool lowered_ = false;
};

}  // namespace trv::driver::client
