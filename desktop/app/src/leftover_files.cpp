/*
 * Recognises the program's leftover temporary files by name and removes them. A leftover is a
 * "<stem>.<id>.tmp" file, a "<stem>.<id>.partial" database or one of its SQLite journal, WAL or
 * shm sidecars, or a "restore-stage-<id>.sqlite" database or sidecar. remove_leftover_files first
 * clears the files listed in the temporary notes, then such names in the data directory and its
 * backups folder.
 */
#include "trv/app/leftover_files.hpp"

#include <string>
#include <system_error>

#include "trv/app/setup.hpp"
#include "trv/common/ids.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

namespace {

namespace fs = std::filesystem;

// "<stem>.<id>.<extension>" with a stem that is not empty.
bool names_id_before_extension(std::string_view name, std::string_view extension) {
  if (!name.ends_with(extension)) return false;
  name.remove_suffix(extension.size());
  // After "tmp" is cut, "a.<id>." is the shortest that passes: one stem byte, the id and two dots,
  // kRecordIdLength plus 3.
  if (name.size() < kRecordIdLength + 3 || !name.ends_with('.')) return false;
  name.remove_suffix(1);
  return is_record_id(name.substr(name.size() - kRecordIdLength)) && name[name.size() - kRecordIdLength - 1] == '.';
}

void remove_leftovers_in(const fs::path& directory) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  // A listing error ends the walk quietly, so a missing backups folder removes nothing.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    // The entry's own status is read, so a link is skipped and nothing is removed through it.
    if (!fs::is_regular_file(entries->symlink_status(ignored))) continue;
    if (is_leftover_file_name(entries->path().filename().native())) fs::remove(entries->path(), ignored);
  }
}

}  // namespace

std::string_view without_sqlite_sidecar(std::string_view name) {
  for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

bool is_leftover_file_name(std::string_view name) {
  if (names_id_before_extension(name, "tmp")) return true;
  const std::string_view database = without_sqlite_sidecar(name);
  if (names_id_before_extension(database, "partial")) return true;
  constexpr std::string_view kStagePrefix = "restore-stage-";
  constexpr std::string_view kStageExtension = ".sqlite";
  return database.size() == kStagePrefix.size() + kRecordIdLength + kStageExtension.size() &&
         database.starts_with(kStagePrefix) && database.ends_with(kStageExtension) &&
         is_record_id(database.substr(kStagePrefix.size(), kRecordIdLength));
}

void remove_leftover_files(const fs::path& data_directory) {
  core::remove_noted_temporary_files(core::temporary_notes_directory(data_directory));
  remove_leftovers_in(data_directory);
  remove_leftovers_in(data_directory / std::string(kBackupsDirectoryName));
}

}  // namespace trv::app
