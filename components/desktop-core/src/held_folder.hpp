#pragma once
// Files made in a folder held open by a handle. Whoever may rename the entries above
// the folder can move it or swap its path for a link at any moment; the handle still
// names the folder that was opened (and checked), so every step taken through it
// stays there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trv::core::held {

// "/proc/self/fd/<folder>/<name>": a path the kernel resolves through the open
// handle, for a library that only takes paths.
std::string path_through(int folder, std::string_view name);

// The name of an SQLite VFS that opens paths as they are written. SQLite's own unix
// VFS first resolves every link in a path to its text, "/proc/self/fd/<n>" included,
// and would then open the file by the folder's path after all (and its journal
// beside it). Registered on first use.
const char* sqlite_vfs();

// The folder's path as it is now, from its handle; none when the kernel has no
// usable path for it (it was removed, or /proc is not there).
std::optional<std::filesystem::path> current_path(int folder);

}  // namespace trv::core::held
