#pragma once
// The file operations of the command layer and the runner, on raw descriptors, with
// failures as the texts the page shows: "<description> (os error <n>)" or one of the
// I/O layer's fixed texts. Paths are used exactly as given and never pass a shell.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/error.hpp"
#include "trv/common/unique_fd.hpp"

namespace trv::app {

inline constexpr std::string_view kNulInFileName = "file name contained an unexpected NUL byte";
inline constexpr std::string_view kWriteZero = "failed to write whole buffer";
inline constexpr std::uint64_t kReadLimitBytes = 512ULL << 20;
inline constexpr std::string_view kFileTooLarge = "The file is too large to read (more than 512 MiB).";
inline constexpr std::string_view kNotARegularFile =
    "This is not a regular file, so it cannot be read. Choose a different file.";

// Refuses a path whose text holds a NUL byte: the system would silently cut it there
// and act on another file.
Result<void> check_path(const std::filesystem::path& path);

// open(2) with close-on-exec added; `mode` applies when the call creates the file.
Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0666);
// The same for the file `name` in the folder held by `folder` (openat(2)).
Result<UniqueFd> open_file_at(int folder, const std::string& name, int flags, mode_t mode = 0666);
// Writes every byte from the first unwritten one on; EINTR is repeated and a write of
// 0 bytes fails with kWriteZero. An empty buffer makes no call.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes);
// fsync(2), repeated on EINTR.
Result<void> sync_file(int fd);
// The whole content of a regular file of at most kReadLimitBytes. Opening never
// waits; a directory answers the system's EISDIR text and anything else that is no
// regular file (a device, a pipe, a socket) kNotARegularFile.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);
// renameat(2) between folders held open: replaces an existing `to` in one step.
Result<void> rename_at(int from_folder, const std::string& from, int to_folder, const std::string& to);
// unlinkat(2) of a file in a folder held open, every failure ignored.
void remove_at_quietly(int folder, const std::string& name);

// The path with its file name's extension set: the text from the name's last dot
// (unless that dot begins the name) is replaced by "." + extension, or "." +
// extension is appended. plan.pdf -> plan.<ext>, archive.tar.gz -> archive.tar.<ext>,
// .profile -> .profile.<ext>. A path without a file name ("/", "a/..") is returned
// unchanged.
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace trv::app
