/*
 * Builds the pieces of a run's output files and writes them. The engine header is a JSON object of
 * build facts, and the result prefix splices it in front of the engine's own object. Each file is
 * written under a temporary name, synced to disk and then renamed over its final name, so the
 * final name appears only once its bytes are complete. PreviewSink uses that same write for
 * numbered interim layouts in the output directory, through a counter shared with its caller, and
 * removes the previous preview after each success.
 */
#include "kerfwork/run_files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "trv/common/build_info.hpp"
#include "trv/common/json.hpp"

namespace kerfwork {

namespace {

// Owns one descriptor and closes it on every way out of the scope that holds it; a negative value
// from a failed open is kept but never closed. Copying is deleted so no descriptor is closed
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A write may take only part of the buffer, so the loop advances past what was taken until all of
// it is written. A zero return fails rather than looping forever.
trv::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return trv::fail(trv::AppError::from_errno(errno));
    }
    if (written == 0) return trv::fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// fsync interrupted by a signal is simply retried; any other error is returned as the system's
// errno text.
trv::Result<void> sync_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return trv::fail(trv::AppError::from_errno(errno));
  }
  return {};
}

// Keeps a lone "/", so "///" becomes "/" and not an empty path; "out/" becomes "out".
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string engine_header() {
  trv::json::Writer writer;
  writer.begin_object()
      .key("runtime")
      .string(trv::build_info::kRuntime)
      .key("sourceCommit")
      .string(trv::build_info::kSourceCommit)
      .key("version")
      .string(trv::build_info::kVersion)
      .end_object();
  return writer.take();
}

// The caller writes this prefix followed by the engine text without its opening brace. For "{}"
// the result is {"desktopEngine":H}, and for {"a":1} it is {"desktopEngine":H,"a":1}, so the comma
// appears only when the engine object has members.
std::string result_prefix(std::string_view header, std::string_view engine_text) {
  std::string prefix = R"({"desktopEngine":)";
  prefix += header;
  if (engine_text != "{}") prefix += ',';
  return prefix;
}

// The name's last extension is replaced: "out/result.json" gives "out/result.partial". A name
// whose only dot is its first character keeps it whole, so ".hidden" gives ".hidden.partial";
// "a/b.json/" loses its trailing slash first.
std::string temporary_result_path(std::string_view output_path) {
  const std::string_view path = without_trailing_separators(output_path);
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = path.substr(name_start);
  // Without a proper file name there is nothing to replace; creating the file fails later.
  if (name.empty() || name == "." || name == "..") return std::string(output_path);
  const std::size_t dot = name.rfind('.');
  const std::size_t stem_length = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(path.substr(0, name_start + stem_length)) + ".partial";
}

// Returns nothing for "" and "/", an empty string when there is no directory part ("result.json"),
// "/" for "/result.json", and "a" for "a//b".
std::optional<std::string> output_directory(std::string_view output_path) {
  const std::string_view path = without_trailing_separators(output_path);
  if (path.empty() || path == "/") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = path.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
  return parent.empty() ? std::string("/") : std::string(parent);
}

// At least six digits, zero-padded: number 7 in "run" with ".json" gives
// "run/preview-000007.json". From 1000000 on the number takes seven digits. An empty directory
// gives a path relative to the working directory.
std::string preview_path(std::string_view directory, std::uint64_t number, std::string_view suffix) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += "preview-";
  path += digits;
  path += suffix;
  return path;
}

// O_TRUNC discards whatever an earlier run left at the temporary path. On a failed write, sync or
// rename the temporary file stays where it is. The sync comes before the rename so the renamed
// file holds its data.
trv::Result<void> write_synced_and_rename(const std::string& path, std::initializer_list<std::string_view> pieces,
                                          const std::string& final_path) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return trv::fail(trv::AppError::from_errno(errno));
  for (std::string_view piece : pieces) {
    if (auto written = write_all(file.get(), piece); !written) return written;
  }
  if (auto synced = sync_to_disk(file.get()); !synced) return synced;
  if (::rename(path.c_str(), final_path.c_str()) != 0) return trv::fail(trv::AppError::from_errno(errno));
  return {};
}

// The counter is held by pointer, so the caller's counter must outlive the sink, and every copy of
// the sink numbers from the same count even though operator() is const.
PreviewSink::PreviewSink(std::uint64_t& counter, std::string directory, Report report)
    : counter_(&counter), directory_(std::move(directory)), report_(std::move(report)) {}

void PreviewSink::operator()(std::string_view layout) const {
  // The number is used up even when its file cannot be written, so a later preview
  // never reuses it and the reader only ever sees numbers grow.
  const std::uint64_t number = ++*counter_;
  // The layout is written under ".partial" and renamed to ".json", so a file with the .json name
  // always holds a whole layout.
  auto written = write_synced_and_rename(preview_path(directory_, number, ".partial"), {layout},
                                         preview_path(directory_, number, ".json"));
  if (!written) {
    const std::string line = "Could not save interim layout: " + written.error().message;
    // A report callback, when given, takes the message in place of standard error; either way the
    // search goes on without this preview.
    if (report_) {
      report_(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
    return;
  }
  // The one below may never have been written; then there is nothing to remove.
  if (number > 1) ::unlink(preview_path(directory_, number - 1, ".json").c_str());
}

}  // namespace kerfwork
