#pragma once
// Where a write that ends with a rename may put its file, and the folder it does so
// in. A rename replaces whatever is at the destination, so a device node, a pipe or a
// link would be swapped for a regular file: a program running as root would replace
// the system's /dev/null. And a destination checked by its path and then written by
// its path can be moved between the two: whoever may rename the entries of a folder
// on the way (a shared folder) could swap it for a link to the data directory after
// the check. So the folder is opened once, checked by its handle, and every later
// step of the write goes through that handle.
#include <filesystem>
#include <string>
#include <string_view>

#include "trv/app/own_files.hpp"
#include "trv/common/error.hpp"
#include "trv/common/unique_fd.hpp"

namespace trv::app {

inline constexpr std::string_view kChooseDifferentFileLocation = "Choose a different file location.";

// A folder held open (O_PATH), the name in it that the write renames over, and what
// the folder is among the program's places as its path showed.
struct WritePlace {
  UniqueFd folder;
  std::string name;
  FolderRole role;
};

enum class MissingFolders { Fail, Make };

// The place of `destination`: its folder, opened one component after another from
// "/" or the working directory (links on the way are followed, the folder is checked
// by what it is), and its file name. Missing folders fail with the system's ENOENT
// text, or with Make are made one by one (mode 0777 before the umask), each opened
// without following a link; what follows a missing folder is taken as its text
// reads, so "new/../x" makes nothing. The name is then settled as by
// settle_write_place. Refused with `refusal`: a place, or a missing folder, that is
// or would be one of the program's own files (own_files.hpp), and a path that goes
// through a folder under one of the program's own names, made by the program or
// not (only its backups directory may hold the user's files); folders within the
// data directory count by their names too, in any case of letters.
Result<WritePlace> open_write_place(const std::filesystem::path& destination, const OwnPlaces& own,
                                    MissingFolders missing, std::string_view refusal);

// The place to rename over for the entry `name` of the folder held by `folder`, whose
// role its path showed, as things stand now: that entry when nothing or a regular
// file is there; the file a symbolic link names when that is a regular file, its
// folders gone through from the held one as a path's are, so the link stays a link
// and the temporary file lies beside the file it replaces. Anything else there (a
// directory, a device, a pipe, a socket, a dangling link, a link loop, a link to any
// of these) is refused with `refusal`, and so is a place that is one of the program's
// own files; an entry that cannot be looked at is taken as it is, so the write's own
// steps report the system's text for it.
Result<WritePlace> settle_write_place(int folder, FolderRole role, std::string_view name, const OwnPlaces& own,
                                      std::string_view refusal);

}  // namespace trv::app
