#pragma once
// The files the program keeps for itself. A write that renames a document over one
// of them destroys what the program relies on: a replaced lock file lets a second
// program into the data directory, which then deletes the first one's run and backup
// files; a document named like SQLite's journal is taken for a hot journal and
// deleted at the next start; the daily backups and temporary files are pruned or
// removed by the program, and the run files and the web view's storage are its own.
// A folder under one of these names breaks them as surely, whoever made it (the
// database engine takes a folder named like its journal for a damaged one and the
// program no longer starts; one named like a daily backup stops their pruning), so a
// write into such a folder is refused too: the file would keep the folder there.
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
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trv::app {

struct OwnFiles {
  std::filesystem::path data_directory;
  std::optional<std::filesystem::path> startup_log;
};

// What a folder on a write's path is among the program's places: the data directory,
// its backups directory, one of the folders above the data directory (`depth` 0 is
// the one that holds it), or none of them.
struct FolderRole {
  enum class Kind { Other, AboveData, Data, Backups };
  Kind kind = Kind::Other;
  std::size_t depth = 0;
  bool operator==(const FolderRole&) const = default;
};

// The directories of OwnFiles as the files they are when this is made, to check the
// folders of one write against.
class OwnPlaces {
 public:
  explicit OwnPlaces(const OwnFiles& own);

  // True when `name` in the folder held by `folder` (any handle of it) is one of the
  // program's own files, or would be once made. The folder is compared by the file it
  // is, so a link, ".." or a bind mount reach the same one, and names without regard
  // to ASCII case, as a disk that ignores case (FAT, exFAT, a case-folded folder)
  // takes them.
  bool is_own_entry(int folder, std::string_view name) const;
  // The same for a folder whose role the path to it shows (see role_below).
  bool is_own_entry(int folder, FolderRole role, std::string_view name) const;
  // The same by the role and the name alone, for a folder that is not made yet.
  bool is_own_name(FolderRole role, std::string_view name) const;

  // The role of the folder held by `folder`, by the file it is.
  FolderRole role_of(int folder) const;
  // The role of the entry `name` of a folder of role `above`, by its name without
  // regard to ASCII case. A disk that ignores case but gives each spelling a file of
  // its own (exFAT through FUSE) shows "BACKUPS" as another folder than "backups",
  // with the same content: its handle alone would not tell.
  FolderRole role_below(FolderRole above, std::string_view name) const;

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  // A folder above the data directory and the name, in lower case, of the one below
  // it on the way down to the data directory.
  struct Above {
    std::optional<Identity> identity;
    std::string name_below;
  };
  static std::optional<Identity> identity_of(const std::filesystem::path& path);
  static std::optional<Identity> identity_of(int fd);
  // Whether the folder is one of `held_` or lies anywhere below one.
  bool is_within_held(int folder) const;

  std::optional<Identity> data_;
  std::optional<Identity> backups_;
  std::vector<Above> above_data_;  // from the data directory's parent up to the root
  std::vector<Identity> held_;     // runs, web view storage, temporary-file notes
  std::optional<Identity> log_folder_;
  std::string log_name_;
};

}  // namespace trv::app
