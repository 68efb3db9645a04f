#include "trv/app/file_destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <expected>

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

}  // namespace

Result<WritePlace> settle_write_place(int folder, std::string_view name, const OwnPlaces& own,
                                      std::string_view refusal) {
  if (names_a_directory(name)) return refused(kChooseDifferentFileLocation);
  UniqueFd here(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!here) return os_error(errno);
  std::string entry(name);
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::fstatat(here.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A link that names nothing (or nothing that can be looked at) is no place to
      // write; the destination itself is written or fails with the system's text.
      if (links > 0) return refused(kChooseDifferentFileLocation);
      break;
    }
    if (S_ISREG(info.st_mode)) break;
    if (!S_ISLNK(info.st_mode) || links == kMostLinks) return refused(kChooseDifferentFileLocation);
    std::string text(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlinkat(here.get(), entry.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return refused(kChooseDifferentFileLocation);
    text.resize(static_cast<std::size_t>(length));
    const fs::path target(text);
    const std::string last = target.filename().native();
    if (names_a_directory(last)) return refused(kChooseDifferentFileLocation);
    const fs::path folder_part = target.parent_path();
    auto next = open_at(target.is_absolute() ? AT_FDCWD : here.get(), folder_part.empty() ? "." : folder_part.c_str(),
                        kFolderFlags);
    if (!next) return refused(kChooseDifferentFileLocation);
    here = std::move(*next);
    entry = last;
  }
  if (own.is_own_entry(here.get(), entry)) return refused(refusal);
  return WritePlace{std::move(here), std::move(entry)};
}

Result<WritePlace> open_write_place(const fs::path& destination, const OwnPlaces& own, MissingFolders missing,
                                    std::string_view refusal) {
  if (auto checked = check_path(destination); !checked) return std::unexpected(std::move(checked.error()));
  if (destination.empty()) return os_error(ENOENT);
  auto folder = open_at(AT_FDCWD, destination.is_absolute() ? "/" : ".", kFolderFlags);
  if (!folder) return os_error(folder.error());
  // Past a missing folder the path is only text: a write without Make fails there,
  // after the own-file check of where that text leads.
  bool past_missing = false;
  std::deque<std::string> rest = components_of(destination.parent_path());
  while (!rest.empty()) {
    const std::string& part = rest.front();
    auto next = open_at(folder->get(), part.c_str(), kFolderFlags);
    if (next) {
      folder = std::move(next);
      rest.pop_front();
      continue;
    }
    if (next.error() != ENOENT) return os_error(next.error());
    if (auto normal = lexically_normal(rest); normal != rest) {
      rest = std::move(normal);
      past_missing = true;
      continue;
    }
    if (own.is_own_entry(folder->get(), part)) return refused(refusal);
    if (missing == MissingFolders::Fail) return os_error(ENOENT);
    if (::mkdirat(folder->get(), part.c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
    // Made here, it is followed by no link that may have taken its place since.
    next = open_at(folder->get(), part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (!next) return os_error(next.error());
    folder = std::move(next);
    rest.pop_front();
  }
  const std::string name = destination.filename().native();
  if (past_missing && missing == MissingFolders::Fail) {
    if (!names_a_directory(name) && own.is_own_entry(folder->get(), name)) return refused(refusal);
    return os_error(ENOENT);
  }
  return settle_write_place(folder->get(), name, own, refusal);
}

}  // namespace trv::app
