#pragma once
// The files the program keeps for itself. A write that renames a document over one
// of them destroys what the program relies on: a replaced lock file lets a second
// program into the data directory, which then deletes the first one's run and backup
// files; a document named like SQLite's journal is taken for a hot journal and
// deleted at the next start; the daily backups and temporary files are pruned or
// removed by the program, and the run files and the web view's storage are its own.
// In the data directory:
//   the database and its -journal, -wal and -shm files, the lock file, the runs,
//   backups, web view and temporary-file notes directories and everything in all but
//   the backups one,
//   safety and staged copies (before-restore-…, before-migration-v…,
//   restore-stage-….sqlite and their journals), and the temporary names of
//   leftover_files.hpp;
// in its backups directory: the daily backups with their journals and the temporary
// names of leftover_files.hpp;
// and the start-up error log.
// A user's own file in these directories under any other name is theirs to write.
#include <filesystem>
#include <optional>

namespace trv::app {

struct OwnFiles {
  std::filesystem::path data_directory;
  std::optional<std::filesystem::path> startup_log;
};

// True when `target`, the path a write would rename over, is one of the program's own
// files: by its name, or through links, ".." or another path to the same directory.
// A target whose directories cannot be resolved is not: the write itself then fails
// with the system's text.
bool is_own_file(const OwnFiles& own, const std::filesystem::path& target);

}  // namespace trv::app
