#include "trv/app/file_destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <expected>
#include <vector>

#include "trv/app/file_io.hpp"

namespace trv::app {

namespace {

namespace fs = std::filesystem;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

std::unexpected<AppError> refused(std::string_view text) { return std::unexpected(AppError(std::string(text))); }
std::unexpected<AppError> os_error(int code) { return std::unexpected(AppError::from_errno(code)); }

// openat(2), repeated on EINTR; a failure answers its errno.
std::expected<UniqueFd, int> open_at(int at, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(at, name, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

std::deque<std::string> components_of(const fs::path& path) {
  std::deque<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part.native());
  }
  return parts;
}

// The components as their text reads once "x/.." pairs are taken out.
std::deque<std::string> lexically_normal(const std::deque<std::string>& parts) {
  fs::path joined;
  for (const std::string& part : parts) joined /= part;
  return components_of(joined.lexically_normal());
}

bool names_a_directory(std::string_view name) { return name.empty() || name == "." || name == ".."; }

// A folder held open on the way to a write's place, what it is among the program's
// places, and what the folders it was entered from were, for a ".." that the handle
// alone does not place.
struct Way {
  UniqueFd folder;
  FolderRole role;
  std::vector<FolderRole> above;
};

bool is_backups(FolderRole role) { return role.kind == FolderRole::Kind::Backups; }

// Whether the way may not go into the folder `part`: one of the program's own names,
// where a folder would stop the start or break what the name is kept for, or lies
// inside a folder of its own. Its backups directory holds the user's files too.
bool is_barred(const Way& way, std::string_view part, const OwnPlaces& own) {
  if (part == "..") return false;
  return own.is_own_entry(way.folder.get(), way.role, part) && !is_backups(own.role_below(way.role, part));
}

bool is_barred_by_name(FolderRole role, std::string_view part, const OwnPlaces& own) {
  return own.is_own_name(role, part) && !is_backups(own.role_below(role, part));
}

// Goes into the existing folder `part`; the open's errno when it cannot.
std::expected<void, int> enter(Way& way, const std::string& part, const OwnPlaces& own) {
  auto next = open_at(way.folder.get(), part.c_str(), kFolderFlags);
  if (!next) return std::unexpected(next.error());
  FolderRole role = own.role_of(next->get());
  if (part == "..") {
    if (!way.above.empty()) {
      if (role.kind == FolderRole::Kind::Other) role = way.above.back();
      way.above.pop_back();
    }
  } else {
    if (role.kind == FolderRole::Kind::Other) role = own.role_below(way.role, part);
    way.above.push_back(way.role);
  }
  way.folder = std::move(*next);
  way.role = role;
  return {};
}

Result<Way> way_from(const char* start, const OwnPlaces& own) {
  auto folder = open_at(AT_FDCWD, start, kFolderFlags);
  if (!folder) return os_error(folder.error());
  const FolderRole role = own.role_of(folder->get());
  return Way{std::move(*folder), role, {}};
}

}  // namespace

Result<WritePlace> settle_write_place(int folder, FolderRole role, std::string_view name, const OwnPlaces& own,
                                      std::string_view refusal) {
  if (names_a_directory(name)) return refused(refusal);
  UniqueFd held(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!held) return os_error(errno);
  Way here{std::move(held), role, {}};
  std::string entry(name);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::fstatat(here.folder.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A link that names nothing (or nothing that can be looked at) is no place to
      // write; the destination itself is written or fails with the system's text.
      if (links > 0) return refused(refusal);
      break;
    }
    if (S_ISREG(info.st_mode)) break;
    if (!S_ISLNK(info.st_mode) || links == kMostLinks) return refused(refusal);
    std::string text(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlinkat(here.folder.get(), entry.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return refused(refusal);
    text.resize(static_cast<std::size_t>(length));
    const fs::path target(text);
    const std::string last = target.filename().native();
    if (names_a_directory(last)) return refused(refusal);
    // The link's folders are gone through as a path's are.
    if (target.is_absolute()) {
      auto root = way_from("/", own);
      if (!root) return std::unexpected(std::move(root.error()));
      here = std::move(*root);
    }
    for (const std::string& part : components_of(target.parent_path())) {
      if (is_barred(here, part, own) || !enter(here, part, own)) return refused(refusal);
    }
    entry = last;
  }
  if (own.is_own_entry(here.folder.get(), here.role, entry)) return refused(refusal);
  return WritePlace{std::move(here.folder), std::move(entry), here.role};
}

Result<WritePlace> open_write_place(const fs::path& destination, const OwnPlaces& own, MissingFolders missing,
                                    std::string_view refusal) {
  if (auto checked = check_path(destination); !checked) return std::unexpected(std::move(checked.error()));
  if (destination.empty()) return os_error(ENOENT);
  auto way = way_from(destination.is_absolute() ? "/" : ".", own);
  if (!way) return std::unexpected(std::move(way.error()));
  const std::string name = destination.filename().native();
  // Past a missing folder the path is only text: a write without Make fails there,
  // after the own-file check of where that text leads.
  bool past_missing = false;
  std::deque<std::string> rest = components_of(destination.parent_path());
  while (!rest.empty()) {
    const std::string& part = rest.front();
    if (is_barred(*way, part, own)) return refused(refusal);
    auto entered = enter(*way, part, own);
    if (entered) {
      rest.pop_front();
      continue;
    }
    if (entered.error() != ENOENT) return os_error(entered.error());
    if (auto normal = lexically_normal(rest); normal != rest) {
      rest = std::move(normal);
      past_missing = true;
      continue;
    }
    // Every folder still to be made, and the name at the end, is checked before the
    // first one is made.
    FolderRole role = way->role;
    for (const std::string& folder : rest) {
      if (is_barred_by_name(role, folder, own)) return refused(refusal);
      role = own.role_below(role, folder);
    }
    if (!names_a_directory(name) && own.is_own_name(role, name)) return refused(refusal);
    if (missing == MissingFolders::Fail) return os_error(ENOENT);
    for (const std::string& folder : rest) {
      if (::mkdirat(way->folder.get(), folder.c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
      // Made here, it is followed by no link that may have taken its place since.
      auto made = open_at(way->folder.get(), folder.c_str(), kFolderFlags | O_NOFOLLOW);
      if (!made) return os_error(made.error());
      way->above.push_back(way->role);
      way->role = own.role_below(way->role, folder);
      way->folder = std::move(*made);
    }
    rest.clear();
  }
  if (past_missing && missing == MissingFolders::Fail) {
    if (!names_a_directory(name) && own.is_own_entry(way->folder.get(), way->role, name)) return refused(refusal);
    return os_error(ENOENT);
  }
  return settle_write_place(way->folder.get(), way->role, name, own, refusal);
}

}  // namespace trv::app
