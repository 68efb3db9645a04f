#pragma once
// Temporary files of the program's own that a backup, safety copy, staged restore or
// write left behind when the program was killed midway. Nothing else would ever
// remove them, so start-up does, in the data directory and its backups directory,
// while it holds the data directory's lock. Only the names the program gives its
// temporary files count, each with a fresh record id in it:
//   <stem>.<id>.tmp                       whole-file writes
//   <stem>.<id>.partial                   backups, safety copies, export sessions
//   restore-stage-<id>.sqlite             the staged copy of an older backup
// and, for the last two, the -journal, -wal and -shm files SQLite keeps beside them.
// Those written beside the user's files, anywhere, are found through their notes
// (trv/core/temporary_notes.hpp).
#include <filesystem>
#include <string_view>

namespace trv::app {

bool is_leftover_file_name(std::string_view name);

// The name of the database file that SQLite keeps a "-journal", "-wal" or "-shm" file
// for; any other name unchanged.
std::string_view without_sqlite_sidecar(std::string_view name);

// Removes the noted temporary files and the regular files with a leftover name
// directly in `data_directory` and in its `backups` directory; failures are ignored
// (the next start tries again).
void remove_leftover_files(const std::filesystem::path& data_directory);

}  // namespace trv::app
