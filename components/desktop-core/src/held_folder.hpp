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

// The name under which the VFS of sqlite_vfs() opens the file `name` of the folder
// held by `folder`; SQLite adds "-journal" and "-wal" to it for the files beside it.
std::string sqlite_name(int folder, std::string_view name);

// The name of an SQLite VFS for files named by sqlite_name: it opens, looks at and
// deletes each one relative to its folder's handle (openat, fstatat, unlinkat) and
// never follows a link in its place. A path through the handle would need /proc,
// which a private mount namespace or a container may not have, and SQLite's own unix
// VFS first resolves every link of a path to its text, so it would reach the file by
// the folder's path after all. Registered on first use; null if SQLite refuses it.
const char* sqlite_vfs();

// The folder's path as it is now, from its handle; none when the kernel has no
// usable path for it (it was removed, or /proc is not there).
std::optional<std::filesystem::path> current_path(int folder);

}  // namespace trv::core::held
