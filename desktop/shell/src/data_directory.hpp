#pragma once
// The application's data directory: <XDG_DATA_HOME when absolute, else
// $HOME/.local/share>/<app id>. The window keeps its web storage under it.
#include <filesystem>
#include <optional>

#include "environment.hpp"

namespace trv::shell {

// None when neither an absolute XDG_DATA_HOME nor a home directory is known.
std::optional<std::filesystem::path> data_directory(const EnvLookup& env);

// The web view's persistent storage (IndexedDB and the like) inside the data directory.
std::filesystem::path web_storage_directory(const std::filesystem::path& data_directory);

}  // namespace trv::shell
