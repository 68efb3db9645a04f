#include "kerfwork/main.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "kerfwork/linear.hpp"
#include "kerfwork/run_files.hpp"
#include "nesting_2d_wasm/lib.hpp"
#include "trv/common/clock.hpp"
#include "trv/common/panic.hpp"
#include "trv/common/unicode.hpp"

namespace kerfwork {

namespace {

constexpr std::string_view kParentGone = "The program that started the worker has ended.";
constexpr std::string_view kStartLine = R"({"label":"Optimizing cutting plan","phase":"running"})";

trv::Result<std::string> read_input(std::string_view path) {
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return trv::fail(trv::AppError::from_errno(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return trv::fail(trv::AppError::from_errno(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!trv::unicode::is_valid_utf8(text)) return trv::fail("stream did not contain valid UTF-8");
  return text;
}

// Standard output is fully buffered (see main), so putting the line into the buffer
// only fails on a broken stream, an internal fault; the flush is what reaches the
// reader, and its failure is the caller's to handle.
trv::Result<void> print_line(std::string_view line) {
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF) {
    trv::panic("failed printing to stdout");
  }
  if (std::fflush(stdout) != 0) return trv::fail(trv::AppError::from_errno(errno));
  return {};
}

void print_error_line(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A worker whose program is gone would go on searching, a core busy for a plan nobody
// waits for: the system kills it when its parent ends. A parent that ends while the
// signal is being asked for is noticed by the change of parent, as the signal never comes.
bool follow_parent() {
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;
  return ::getppid() == parent;
}

}  // namespace

trv::Result<void> execute(std::string_view kind, std::string_view input_path, std::string_view output_path) {
  if (!trv::unicode::is_valid_utf8(kind)) return trv::fail("Invalid kind");
  auto input = read_input(input_path);
  if (!input) return std::unexpected(std::move(input.error()));

  const auto start = trv::SteadyClock::now();
  if (auto printed = print_line(kStartLine); !printed) return printed;

  std::string engine_text;
  if (kind == "1d") {
    auto result = linear::optimize(*input);
    if (!result) return std::unexpected(std::move(result.error()));
    engine_text = std::move(*result);
  } else if (kind == "2d") {
    const auto directory = output_directory(output_path);
    if (!directory) return trv::fail("Missing output directory");
    std::uint64_t preview_counter = 0;
    const PreviewSink sink(preview_counter, *directory);
    engine_text = nesting_2d_wasm::optimize_json_with_snapshots(*input, sink);
  } else {
    return trv::fail("Unknown engine");
  }
  // Both texts can be large; the input is not needed once the engine has answered.
  input->clear();
  input->shrink_to_fit();

  if (engine_text.empty() || engine_text.front() != '{') return trv::fail("The solver returned a non-object result");
  const std::string prefix = result_prefix(engine_header(), engine_text);
  auto written = write_synced_and_rename(temporary_result_path(output_path),
                                         {prefix, std::string_view(engine_text).substr(1)}, std::string(output_path));
  if (!written) return written;

  const std::string end_line = R"({"elapsedMs":)" + std::to_string(trv::elapsed_ms(start)) + R"(,"phase":"complete"})";
  if (auto printed = print_line(end_line); !printed) trv::panic("failed printing to stdout: " + printed.error().message);
  return {};
}

int main(int argc, char** argv) {
  // A closed reader of standard output, and a file grown past the size limit, must show
  // up as write errors, not end the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!follow_parent()) {
    print_error_line(kParentGone);
    return 1;
  }
  static char stdout_buffer[BUFSIZ];
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

  int status = 1;
  const bool completed = trv::catch_panic([&] {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.size() != 3) {
      print_error_line("Expected kind, input path, and output path");
      return;
    }
    auto outcome = execute(arguments[0], arguments[1], arguments[2]);
    if (!outcome) {
      print_error_line(outcome.error().message);
      return;
    }
    status = 0;
  });
  return completed ? status : trv::kPanicExitStatus;
}

}  // namespace kerfwork
