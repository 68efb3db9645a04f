#pragma once
// Where a write that ends with a rename may put its file. A rename replaces whatever
// is at the destination, so a device node, a pipe or a link would be swapped for a
// regular file: a program running as root would replace the system's /dev/null.
#include <filesystem>
#include <string_view>

#include "trv/common/error.hpp"

namespace trv::app {

inline constexpr std::string_view kChooseDifferentFileLocation = "Choose a different file location.";

// The path to rename over: `destination` itself when nothing or a regular file is
// there; the file a symbolic link names when that is a regular file, so the link
// stays a link and the temporary sibling lies beside the file it replaces. Anything
// else at the destination (a directory, a device, a pipe, a socket, a dangling link,
// a link loop, a link to any of these) is refused with kChooseDifferentFileLocation.
// A destination that cannot be looked at is answered unchanged, so the write's own
// steps report the system's text for it.
Result<std::filesystem::path> write_destination(const std::filesystem::path& destination);

}  // namespace trv::app
