/*
 * Helpers that check a database path before SQLite sees it, create directories and new files, open
 * folders as handles for the *at calls, split file names at their last dot, compare paths by
 * component, and remove a database with the files beside it. Failures come back as AppError inside
 * Result, built from errno where the system gave one. open_entry is the one opening step, and
 * create_new_file reuses it: it refuses a link standing as the final entry and closes the
 * descriptor on exec.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace trv::core::files {

namespace fs = std::filesystem;

// Errors of the generic or system category carry an errno value, so they go through from_errno to
// get the system's text; any other category keeps its own message.
AppError io_error(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return AppError::from_errno(error.value());
  }
  return AppError(error.message());
}

Result<void> create_dir_all(const fs::path& directory) {
  if (directory.empty()) return {};
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return std::unexpected(io_error(error));
  return {};
}

namespace {

// ENOENT passes, since the database may yet be created; any other stat failure, such as
// ENAMETOOLONG or ELOOP, is returned, and a directory fails as EISDIR.
Result<void> check_status(int stat_result, const struct stat& status) {
  if (stat_result != 0) {
    if (errno != ENOENT) return std::unexpected(AppError::from_errno(errno));
  } else if (S_ISDIR(status.st_mode)) {
    return std::unexpected(AppError::from_errno(EISDIR));
  }
  return {};
}

// SQLite takes paths up to its own limit, less the room it keeps for the name of
// the journal beside the file.
Result<void> check_length(std::size_t length) {
  // With an mxPathname of 100, an absolute path of 92 characters passes, because 92 plus 8 is not
  // over 100, and one of 93 fails.
  constexpr std::size_t kJournalSuffix = std::string_view("-journal").size();
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  // Without a default VFS the limit is unknown, so the length goes unchecked.
  if (vfs != nullptr && length + kJournalSuffix > static_cast<std::size_t>(vfs->mxPathname)) {
    return std::unexpected(AppError::from_errno(ENAMETOOLONG));
  }
  return {};
}

}  // namespace

Result<void> check_database_path(const fs::path& file) {
  struct stat status {};
  // stat is the last call before check_status reads errno, so errno still holds stat's own
  // failure.
  if (auto checked = check_status(::stat(file.c_str(), &status), status); !checked) return checked;
  std::error_code error;
  // The length counted is that of the absolute form, so a relative name counts the working
  // directory too; if that form cannot be built, the path passes.
  const std::size_t length = fs::absolute(file, error).native().size();
  if (error) return {};
  return check_length(length);
}

int open_entry(int folder, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    // O_NOFOLLOW makes a link in the entry's place fail instead of being followed, and retrying on
    // EINTR means the caller never sees an interrupted call.
    fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Result<void> create_new_file(int folder, std::string_view name) {
  // O_EXCL makes the call fail with EEXIST when any entry, even a dangling link, already has the
  // name.
  const int fd = open_entry(folder, std::string(name), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return std::unexpected(AppError::from_errno(errno));
  ::close(fd);
  return {};
}

Result<UniqueFd> open_folder(const fs::path& directory) {
  // O_PATH gives a handle that only serves as the base of *at calls; an empty path maps to "." so
  // the handle names the working directory.
  UniqueFd folder(::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(AppError::from_errno(errno));
  return folder;
}

namespace {

struct NameParts {
  std::string stem;
  bool has_extension = false;
  std::string extension;
};

NameParts split_name(const std::string& name) {
  // Without this case, the last dot of ".." would split it into the stem "." and an empty
  // extension.
  if (name == "..") return {name, false, {}};
  auto dot = name.rfind('.');
  // No dot, or only a leading one as in ".db" or ".", means the whole name is the stem.
  if (dot == std::string::npos || dot == 0) return {name, false, {}};
  // The last dot decides: "a.tar.gz" gives stem "a.tar" and extension "gz", and "a." gives an
  // empty extension that still counts as present.
  return {name.substr(0, dot), true, name.substr(dot + 1)};
}

}  // namespace

fs::path with_extension(const fs::path& path, std::string_view extension) {
  std::string name = path.filename().string();
  NameParts parts = split_name(name);
  // With extension "bak", "data.db" becomes "data.bak", while ".db" has no extension and becomes
  // ".db.bak".
  std::string replaced = parts.stem;
  replaced += '.';
  replaced += extension;
  return path.parent_path() / replaced;
}

std::string file_extension(const fs::path& path) {
  NameParts parts = split_name(path.filename().string());
  return parts.has_extension ? parts.extension : std::string();
}

bool same_components(const fs::path& a, const fs::path& b) {
  auto components = [](const fs::path& p) {
    std::vector<std::string> out;
    bool first = true;
    // Iterating a path yields each element; "a//b" yields "a" and "b", and "a/" ends with an empty
    // element.
    for (const auto& part : p) {
      std::string text = part.string();
      // A leading "." is kept, later ones and the empty name of a trailing slash are not.
      if (text.empty() || (text == "." && !first)) {
        first = false;
        continue;
      }
      first = false;
      out.push_back(std::move(text));
    }
    return out;
  };
  // Only text is compared: no link is resolved and ".." is kept, so "a/../b" differs from "b".
  return components(a) == components(b);
}

void remove_database_file(const fs::path& file) {
  std::error_code ignored;
  // The database goes first, then each sidecar, named by appending a suffix to the full path text;
  // a missing file is no error.
  fs::remove(file, ignored);
  for (std::string_view suffix : kSqliteSidecarSuffixes)
    fs::remove(fs::path(file.string() + std::string(suffix)), ignored);
}

void remove_database_file(int folder, std::string_view name) {
  const std::string file(name);
  ::unlinkat(folder, file.c_str(), 0);
  // Same removal, relative to the folder handle; the unlinkat results are not checked.
  for (std::string_view suffix : kSqliteSidecarSuffixes) ::unlinkat(folder, (file + std::string(suffix)).c_str(), 0);
}

}  // namespace trv::core::files
