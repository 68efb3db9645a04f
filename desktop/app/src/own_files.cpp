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

bool OwnPlaces::is_own_entry(int folder, std::string_view name) const {
  const auto here = identity_of(folder);
  if (!here) return false;
  const std::string lower = ascii_lower(name);
  if (here == data_ && is_own_in_data_directory(lower)) return true;
  if (here == backups_ && is_own_in_backups(lower)) return true;
  if (here == log_folder_ && lower == log_name_) return true;
  return is_within_held(folder);
}

bool OwnPlaces::is_within_held(int folder) const {
  if (held_.empty()) return false;
  UniqueFd above;
  int current = folder;
  auto identity = identity_of(current);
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
    above = std::move(parent);
    current = above.get();
  }
  return false;
}

}  // namespace trv::app
