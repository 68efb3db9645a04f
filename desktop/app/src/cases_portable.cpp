// Portable project files: the command layer does the file work, the database builds
// and imports the document.
#include "cases.hpp"
#include "trv/app/write_atomic.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::ExportPortable& r) {
  auto place = write_place(c, std::filesystem::path(r.path));
  if (!place) return std::unexpected(std::move(place.error()));
  auto document = c.db.export_portable(r.entity_id);
  if (!document) return std::unexpected(std::move(document.error()));
  // The same document always gives the same bytes: compact, keys sorted at every depth.
  return null_on_success(
      write_atomic(*place, json::write(*document, json::KeyOrder::Sorted), c.db.temporary_notes()));
}

Reply run(Context& c, requests::ImportPortable&) {
  auto& bytes = *c.file_content;
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto document =
      json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!document) return std::unexpected(json::to_app_error(document.error()));
  auto id = c.db.import_portable(std::move(*document));
  if (!id) return std::unexpected(std::move(id.error()));
  return json::Value(std::move(*id));
}

}  // namespace trv::app::cases
