/*
 * Tells which folders and names belong to the program, so that a chosen write place can be kept
 * off them. At construction OwnPlaces records, by device and inode, the data directory, its
 * backups folder, the folders held whole, each folder on the real way down to the data directory
 * with the name leading down from it, and the startup log's folder and name. role_of places an
 * open folder among these, role_below follows a name down from a known role, and is_own_name and
 * is_own_entry judge a name there. Names are compared in ASCII lower case.
 */
#include "trv/app/own_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "trv/app/leftover_files.hpp"
#include "trv/app/setup.hpp"
#include "trv/common/unique_fd.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

namespace {

namespace fs = std::filesystem;

// Far more than any real depth; a folder tree mounted into itself ends the walk.
constexpr int kDeepestWalk = 4096;

// Only A to Z are folded; other bytes, UTF-8 letters included, stay as they are.
std::string ascii_lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool is_copy_beside_database(std::string_view name) {
  if (!name.ends_with(".sqlite")) return false;
  return name.starts_with("before-restore-") || name.starts_with("before-migration-v") ||
         name.starts_with("restore-stage-");
}

// `name` in lower case, as the program's own names are.
bool is_own_in_data_directory(std::string_view name) {
  const std::string_view database = without_sqlite_sidecar(name);
  return database == kDatabaseFileName || name == kLockFileName || name == kRunsDirectoryName ||
         name == kBackupsDirectoryName || name == kWebStorageDirectoryName ||
         name == core::kTemporaryNotesDirectoryName || is_copy_beside_database(database) ||
         is_leftover_file_name(name);
}

// In backups only the daily copies and leftovers are the program's; any other file there is not.
bool is_own_in_backups(std::string_view name) {
  const std::string_view database = without_sqlite_sidecar(name);
  return (database.starts_with("daily-") && database.ends_with(".sqlite")) || is_leftover_file_name(name);
}

}  // namespace

OwnPlaces::OwnPlaces(const OwnFiles& own)
    : data_(identity_of(own.data_directory)),
      backups_(identity_of(own.data_directory / std::string(kBackupsDirectoryName))) {
  for (const fs::path& held : {own.data_directory / std::string(kRunsDirectoryName),
                               own.data_directory / std::string(kWebStorageDirectoryName),
                               core::temporary_notes_directory(own.data_directory)}) {
    if (auto identity = identity_of(held)) held_.push_back(*identity);
  }
  // The names on the way down as the data directory's real path has them, links
  // above it resolved.
  std::error_code error;
  fs::path way_down = fs::weakly_canonical(own.data_directory, error);
  // When the real path cannot be worked out, the absolute path normalised as text is used, with
  // links above it left unresolved.
  if (error) way_down = fs::absolute(own.data_directory, error).lexically_normal();
  if (!error && way_down.has_filename()) {
    for (fs::path below = way_down;; below = below.parent_path()) {
      const fs::path above = below.parent_path();
      // Entry 0 is the data directory's parent, each next one a level higher: for /home/u/data
      // they are (/home/u, "data"), (/home, "u"), (/, "home").
      above_data_.push_back(Above{identity_of(above), ascii_lower(below.filename().native())});
      if (above == above.parent_path() || !above.has_filename()) break;
    }
  }
  if (own.startup_log) {
    log_folder_ = identity_of(own.startup_log->parent_path().empty() ? fs::path(".") : own.startup_log->parent_path());
    log_name_ = ascii_lower(own.startup_log->filename().native());
  }
}

std::optional<OwnPlaces::Identity> OwnPlaces::identity_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

std::optional<OwnPlaces::Identity> OwnPlaces::identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

FolderRole OwnPlaces::role_of(int folder) const {
  const auto here = identity_of(folder);
  if (!here) return {};
  if (here == data_) return {FolderRole::Kind::Data};
  if (here == backups_) return {FolderRole::Kind::Backups};
  for (std::size_t depth = 0; depth < above_data_.size(); ++depth) {
    if (here == above_data_[depth].identity) return {FolderRole::Kind::AboveData, depth};
  }
  return {};
}

FolderRole OwnPlaces::role_below(FolderRole above, std::string_view name) const {
  const std::string lower = ascii_lower(name);
  switch (above.kind) {
    case FolderRole::Kind::AboveData:
      // A name leads down only along the recorded way: from / at depth 2, "home" gives depth 1,
      // "u" depth 0, and "data" the data directory; any other name leaves every known place.
      if (above.depth >= above_data_.size() || lower != above_data_[above.depth].name_below) return {};
      if (above.depth == 0) return {FolderRole::Kind::Data};
      return {FolderRole::Kind::AboveData, above.depth - 1};
    case FolderRole::Kind::Data:
      // Below the data directory only backups gets a role; the held folders are caught by identity
      // in is_within_held instead.
      if (lower == kBackupsDirectoryName) return {FolderRole::Kind::Backups};
      return {};
    default:
      return {};
  }
}

bool OwnPlaces::is_own_name(FolderRole role, std::string_view name) const {
  const std::string lower = ascii_lower(name);
  if (role.kind == FolderRole::Kind::Data) return is_own_in_data_directory(lower);
  if (role.kind == FolderRole::Kind::Backups) return is_own_in_backups(lower);
  return false;
}

bool OwnPlaces::is_own_entry(int folder, std::string_view name) const {
  return is_own_entry(folder, role_of(folder), name);
}

bool OwnPlaces::is_own_entry(int folder, FolderRole role, std::string_view name) const {
  if (is_own_name(role, name)) return true;
  // The startup log is matched by its folder's identity and its lower-cased name, whatever role
  // that folder has.
  if (log_folder_ && identity_of(folder) == log_folder_ && ascii_lower(name) == log_name_) return true;
  return is_within_held(folder);
}

bool OwnPlaces::is_within_held(int folder) const {
  if (held_.empty()) return false;
  UniqueFd above;
  int current = folder;
  auto identity = identity_of(current);
  // Climbs by ".." from the folder, comparing each identity with the held ones; a held folder or
  // any folder beneath one counts as the program's, and the walk stops at the root or when an open
  // or stat fails.
  for (int depth = 0; depth < kDeepestWalk; ++depth) {
    if (!identity) return false;
    for (const Identity& held : held_) {
      if (*identity == held) return true;
    }
    UniqueFd parent(::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return false;
    auto up = identity_of(parent.get());
    if (up == identity) return false;  // the root is its own parent
    identity = up;
    // The parent stays open in above so current remains a valid descriptor for the next openat.
    above = std::move(parent);
    current = above.get();
  }
  return false;
}

}  // namespace trv::app
