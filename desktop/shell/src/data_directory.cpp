/*
 * Finds the per-user data directory: an absolute XDG_DATA_HOME is used as the base, otherwise the
 * home directory plus ".local/share". The app id is appended in both cases, and web storage is a
 * fixed child of that directory.
 */
#include "data_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "app_identity.hpp"
#include "trv/app/setup.hpp"

namespace trv::shell {

namespace {

std::optional<std::filesystem::path> home_directory(const EnvLookup& env) {
  // An empty HOME counts as missing and falls through to the password database entry for the real
  // user id.
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  // An entry with a null or empty home directory gives no home, so data_directory returns none.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir)
    return std::filesystem::path(entry->pw_dir);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> data_directory(const EnvLookup& env) {
  std::optional<std::filesystem::path> base;
  // A relative XDG_DATA_HOME is ignored rather than resolved against the working directory.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    base = std::filesystem::path(*xdg);
  } else if (auto home = home_directory(env)) {
    base = *home / ".local" / "share";
  }
  if (!base) return std::nullopt;
  return *base / std::string(kAppId);
}

std::filesystem::path web_storage_directory(const std::filesystem::path& data_directory) {
  return data_directory / std::string(app::kWebStorageDirectoryName);
}

}  // namespace trv::shell
