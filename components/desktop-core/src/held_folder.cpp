#include "held_folder.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace trv::core::held {

namespace {

constexpr const char* kVfsName = "trv-as-written";

// The system's VFS, which the one registered here hands relative paths to. Set once,
// when the VFS is registered (SQLite keeps its VFS list for the whole process too).
sqlite3_vfs* system_vfs = nullptr;

int full_path_as_written(sqlite3_vfs*, const char* path, int room, char* out) {
  if (path[0] != '/') return system_vfs->xFullPathname(system_vfs, path, room, out);
  const std::size_t length = std::strlen(path);
  if (length + 1 > static_cast<std::size_t>(room)) return SQLITE_CANTOPEN;
  std::memcpy(out, path, length + 1);
  return SQLITE_OK;
}

const char* register_vfs() {
  static sqlite3_vfs as_written;
  system_vfs = sqlite3_vfs_find(nullptr);
  if (system_vfs == nullptr) return nullptr;
  as_written = *system_vfs;
  as_written.pNext = nullptr;
  as_written.zName = kVfsName;
  as_written.xFullPathname = &full_path_as_written;
  if (sqlite3_vfs_register(&as_written, 0) != SQLITE_OK) return nullptr;
  return kVfsName;
}

}  // namespace

std::string path_through(int folder, std::string_view name) {
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/";
  path.append(name);
  return path;
}

const char* sqlite_vfs() {
  static const char* const name = register_vfs();
  return name;
}

std::optional<std::filesystem::path> current_path(int folder) {
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  // A removed folder reads "<path> (deleted)", and one outside this process's view of
  // the file system does not begin with a slash.
  if (!text.starts_with('/') || text.ends_with(" (deleted)")) return std::nullopt;
  return std::filesystem::path(std::move(text));
}

}  // namespace trv::core::held
