// Export sessions and whole-file access. A session writes into <stem>.<exportId>.partial
// beside its destination and renames it over the destination when finished; every
// other end of a session removes the temporary file (see ExportFile).
#include <fcntl.h>

#include "cases.hpp"
#include "trv/app/file_destination.hpp"
#include "trv/app/file_io.hpp"
#include "trv/app/own_files.hpp"
#include "trv/app/write_atomic.hpp"
#include "trv/common/base64.hpp"
#include "trv/common/ids.hpp"

namespace trv::app::cases {

namespace {

constexpr std::string_view kExportNotActive = "Export is no longer active";

std::unexpected<AppError> export_unavailable() { return std::unexpected(AppError(std::string(kExportUnavailable))); }

// The program's own places as they are now.
OwnPlaces own_places(Context& c) {
  return OwnPlaces(OwnFiles{c.state.database_path.parent_path(), c.state.startup_log});
}

}  // namespace

// Every write of these requests ends with a rename over its destination: over the
// live database or its journals it would swap the data the program runs on for a
// document, and the next start would find no database there; over another of the
// program's own files it would break what that file is kept for (own_files.hpp).
Result<WritePlace> write_place(Context& c, const std::filesystem::path& destination, MissingFolders missing,
                               std::string_view refusal) {
  if (auto checked = check_path(destination); !checked) return std::unexpected(std::move(checked.error()));
  auto live = c.db.is_live_file(destination);
  if (!live) return std::unexpected(std::move(live.error()));
  if (*live) return fail(std::string(refusal));
  return open_write_place(destination, own_places(c), missing, refusal);
}

Reply run(Context& c, requests::BeginExport& r) {
  const std::filesystem::path destination(r.path);
  auto place = write_place(c, destination);
  if (!place) return std::unexpected(std::move(place.error()));
  const std::string export_id = trv::id();
  std::string temp_name = with_extension(place->name, export_id + ".partial").native();
  auto note = core::TemporaryFileNote::write(c.db.temporary_notes(), export_id, place->folder.get(), temp_name);
  auto file = open_file_at(place->folder.get(), temp_name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!file) return std::unexpected(std::move(file.error()));
  // From here on the session removes the temporary file when it is dropped, also when
  // no session can be kept.
  ExportFile session(std::move(*file), std::move(*place), std::move(temp_name), std::move(note));
  auto exports = c.state.exports.lock();
  if (!exports) return export_unavailable();
  (*exports)->emplace(export_id, std::move(session));
  return json::Value(export_id);
}

Reply run(Context& c, requests::WriteExportChunk& r) {
  auto exports = c.state.exports.lock();
  if (!exports) return export_unavailable();
  auto session = (*exports)->find(r.export_id);
  if (session == (*exports)->end()) return fail(std::string(kExportNotActive));
  auto bytes = base64::decode(r.base64);
  if (!bytes) return fail(std::move(bytes.error()));
  return null_on_success(write_all(session->second.file.get(), *bytes));
}

Reply run(Context& c, requests::FinishExport& r) {
  std::optional<ExportFile> session;
  {
    auto exports = c.state.exports.lock();
    if (!exports) return export_unavailable();
    auto found = (*exports)->find(r.export_id);
    if (found == (*exports)->end()) return fail(std::string(kExportNotActive));
    session.emplace(std::move(found->second));
    (*exports)->erase(found);
  }
  // From here on the session is ours alone; dropping it on any failure removes the
  // temporary file.
  UniqueFd file = std::move(session->file);
  if (auto synced = sync_file(file.get()); !synced) return std::unexpected(std::move(synced.error()));
  file.reset();
  // What lies under the destination's name may have changed since the session began;
  // its folder is still the one checked then.
  auto target = settle_write_place(session->place.folder.get(), session->place.role, session->place.name,
                                   own_places(c), kChooseDifferentFileLocation);
  if (!target) return std::unexpected(std::move(target.error()));
  return null_on_success(
      rename_at(session->place.folder.get(), session->temp_name, target->folder.get(), target->name));
}

Reply run(Context& c, requests::CancelExport& r) {
  auto exports = c.state.exports.lock();
  if (!exports) return export_unavailable();
  (*exports)->erase(r.export_id);
  return json::Value();
}

std::optional<Result<std::vector<std::uint8_t>>> read_before_lock(const Request& request) {
  if (const auto* read = std::get_if<requests::ReadFile>(&request)) return read_whole_file(read->path);
  if (const auto* import = std::get_if<requests::ImportPortable>(&request)) return read_whole_file(import->path);
  return std::nullopt;
}

Reply run(Context& c, requests::ReadFile&) {
  auto& content = *c.file_content;
  if (!content) return std::unexpected(std::move(content.error()));
  return json::Value(base64::encode(*content));
}

Reply run(Context& c, requests::WriteFile& r) {
  auto bytes = base64::decode(r.base64);
  if (!bytes) return fail(std::move(bytes.error()));
  auto place = write_place(c, std::filesystem::path(r.path));
  if (!place) return std::unexpected(std::move(place.error()));
  return null_on_success(write_atomic(*place, *bytes, c.db.temporary_notes()));
}

}  // namespace trv::app::cases
