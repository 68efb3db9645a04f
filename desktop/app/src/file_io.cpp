/*
 * Wraps POSIX file calls so each answers a Result carrying the system's error instead of an errno.
 * Opens add O_CLOEXEC, and opens, writes, syncs and reads are retried when a signal interrupts
 * them, so EINTR never comes back as a failure. read_whole_file takes only a regular file no
 * larger than kReadLimitBytes, and with_extension swaps the extension of a path's last name by
 * text alone, touching no file.
 */
#include "trv/app/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace trv::app {

namespace {
std::unexpected<AppError> os_error() { return std::unexpected(AppError::from_errno(errno)); }
}  // namespace

Result<void> check_path(const std::filesystem::path& path) {
  // A NUL would end the C string early and open a shorter name than the one given.
  if (path.native().find('\0') != std::string::npos) return fail(std::string(kNulInFileName));
  return {};
}

Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, mode_t mode) {
  if (auto checked = check_path(path); !checked) return std::unexpected(checked.error());
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error();
  return UniqueFd(fd);
}

Result<UniqueFd> open_file_at(int folder, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error();
  return UniqueFd(fd);
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error();
    }
    // A write that takes no bytes would repeat forever, so it ends the loop as an error.
    if (written == 0) return fail(std::string(kWriteZero));
    done += static_cast<std::size_t>(written);
  }
  return {};
}

Result<void> sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return os_error();
  }
  return {};
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK the open of a pipe waits for a writer that may never come.
  auto file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(file.error());
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return os_error();
  if (S_ISDIR(info.st_mode)) return std::unexpected(AppError::from_errno(EISDIR));
  // A device or a pipe may never end (/dev/zero) or never answer.
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotARegularFile));
  // A file already too large is refused before any read, and the reserve below takes the stated
  // size in one step.
  if (static_cast<std::uint64_t>(info.st_size) > kReadLimitBytes) return fail(std::string(kFileTooLarge));
  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    // One byte beyond the limit tells a file that grew past it while being read.
    const std::size_t room = kReadLimitBytes + 1 - content.size();
    // With a limit of 10 and 10 bytes held, room is 1: a file that grew gives an eleventh byte and
    // is refused below.
    ssize_t got = ::read(file->get(), buffer, std::min(sizeof buffer, room));
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error();
    }
    if (got == 0) break;
    content.insert(content.end(), buffer, buffer + got);
    if (content.size() > kReadLimitBytes) return fail(std::string(kFileTooLarge));
  }
  return content;
}

Result<void> rename_at(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) return os_error();
  return {};
}

// Whether the unlink worked is not looked at; nothing is reported.
void remove_at_quietly(int folder, const std::string& name) { ::unlinkat(folder, name.c_str(), 0); }

std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
  const std::string& text = path.native();
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '/') --end;
  std::size_t name_start = text.rfind('/', end == 0 ? 0 : end - 1);
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // An empty path, one of slashes only, or a last name of "." or ".." is given back unchanged.
  if (end == 0 || name_start >= end) return path;
  std::string_view name(text.data() + name_start, end - name_start);
  if (name == "." || name == "..") return path;
  std::size_t dot = name.rfind('.');
  // Only the last dot starts the extension, never a leading one: "a.tar.gz" gives "a.tar.json",
  // ".profile" gives ".profile.json".
  std::size_t stem_end = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  std::string result = text.substr(0, name_start);
  result.append(name.substr(0, stem_end));
  result += '.';
  result.append(extension);
  return std::filesystem::path(std::move(result));
}

}  // namespace trv::app
