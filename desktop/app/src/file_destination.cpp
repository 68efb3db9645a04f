#include "trv/app/file_destination.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "trv/app/file_io.hpp"

namespace trv::app {

Result<std::filesystem::path> write_destination(const std::filesystem::path& destination) {
  if (auto checked = check_path(destination); !checked) return std::unexpected(std::move(checked.error()));
  struct stat own {};
  if (::lstat(destination.c_str(), &own) != 0) return destination;
  if (S_ISREG(own.st_mode)) return destination;
  struct stat named {};
  if (!S_ISLNK(own.st_mode) || ::stat(destination.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
    return fail(std::string(kChooseDifferentFileLocation));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(destination.c_str(), nullptr), &std::free);
  if (!resolved) return fail(AppError::from_errno(errno));
  return std::filesystem::path(resolved.get());
}

}  // namespace trv::app
