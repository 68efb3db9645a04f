#include "trv/app/own_files.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>

#include "trv/app/leftover_files.hpp"
#include "trv/app/setup.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

namespace {

namespace fs = std::filesystem;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// A directory as its resolved path and, while it exists, the file it is: a bind
// mount or a second path to it has the same identity.
struct Place {
  fs::path path;
  std::optional<Identity> identity;

  bool is(const Place& other) const {
    if (identity && other.identity) return *identity == *other.identity;
    return path == other.path;
  }
};

std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  // The missing tail is only made lexically normal: "new/../x" is where a directory
  // made on the way (a backup makes them) would lead.
  fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return canonical;
}

Place place_of(const fs::path& directory) {
  fs::path path = resolved(directory).value_or(directory.lexically_normal());
  auto identity = identity_of(path);
  return {std::move(path), identity};
}

bool is_copy_beside_database(std::string_view name) {
  if (!name.ends_with(".sqlite")) return false;
  return name.starts_with("before-restore-") || name.starts_with("before-migration-v") ||
         name.starts_with("restore-stage-");
}

bool is_own_in_data_directory(std::string_view name) {
  const std::string_view database = without_sqlite_sidecar(name);
  return database == kDatabaseFileName || name == kLockFileName || name == kRunsDirectoryName ||
         name == kBackupsDirectoryName || name == kWebStorageDirectoryName ||
         name == core::kTemporaryNotesDirectoryName || is_copy_beside_database(database) ||
         is_leftover_file_name(name);
}

bool is_own_in_backups(std::string_view name) {
  const std::string_view database = without_sqlite_sidecar(name);
  return (database.starts_with("daily-") && database.ends_with(".sqlite")) || is_leftover_file_name(name);
}

}  // namespace

bool is_own_file(const OwnFiles& own, const fs::path& target) {
  auto path = resolved(target);
  if (!path || !path->has_filename()) return false;
  const std::string name = path->filename().string();
  const Place directory = place_of(path->parent_path());

  const Place data = place_of(own.data_directory);
  if (directory.is(data) && is_own_in_data_directory(name)) return true;
  if (directory.is(place_of(data.path / std::string(kBackupsDirectoryName))) && is_own_in_backups(name)) return true;
  if (own.startup_log && name == own.startup_log->filename().string() &&
      directory.is(place_of(own.startup_log->parent_path())))
    return true;

  // Anything at any depth in the run files, the web view's storage or the notes of
  // temporary files.
  const Place held[] = {place_of(data.path / std::string(kRunsDirectoryName)),
                        place_of(data.path / std::string(kWebStorageDirectoryName)),
                        place_of(core::temporary_notes_directory(data.path))};
  for (fs::path above = directory.path;; above = above.parent_path()) {
    const Place step{above, identity_of(above)};
    for (const Place& place : held) {
      if (step.is(place)) return true;
    }
    if (!above.has_relative_path()) break;
  }
  return false;
}

}  // namespace trv::app
