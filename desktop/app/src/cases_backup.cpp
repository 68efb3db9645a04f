// Manual backup, restore and the application information card.
#include "cases.hpp"
#include "trv/app/file_io.hpp"
#include "trv/common/build_info.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::Backup& r) {
  // A backup makes the missing folders of its destination.
  auto place =
      write_place(c, std::filesystem::path(r.path), MissingFolders::Make, "Choose a different backup location.");
  if (!place) return std::unexpected(std::move(place.error()));
  return null_on_success(c.db.backup_into(place->folder.get(), place->name));
}

// The frame holds the runner slot for the whole restore, so no run starts meanwhile.
Reply run(Context& c, requests::Restore& r) {
  const std::filesystem::path backup_file(r.path);
  if (auto checked = check_path(backup_file); !checked) return std::unexpected(std::move(checked.error()));
  return null_on_success(c.db.restore(backup_file));
}

Reply run(Context& c, requests::Info&) {
  json::Object info;
  json::Value backup_error;
  if (auto remembered = c.state.backup_error.lock(); remembered && (*remembered)->has_value())
    backup_error = json::Value(**(*remembered));
  info.set("backupError", std::move(backup_error));
  info.set("databasePath", json::Value(c.db.path.string()));
  info.set("native", json::Value(true));
  info.set("sourceCommit", json::Value(std::string(build_info::kSourceCommit)));
  info.set("version", json::Value(std::string(build_info::kVersion)));
  return json::Value(std::move(info));
}

}  // namespace trv::app::cases
