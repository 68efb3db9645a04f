/*
 * Reads and writes the settings table as JSON and stores task attachments, all through the shared
 * connection conn, passing every SQLite failure up as the Result's error.
 */
#include "trv/core/db.hpp"
#include "trv/core/model.hpp"

namespace trv::core {

// The upsert in set_setting relies on key being unique, so each row adds one member; an empty
// table gives an empty object.
Result<json::Value> Database::settings() {
  auto statement = conn.prepare("SELECT key,value FROM settings");
  if (!statement) return std::unexpected(statement.error());
  json::Object members;
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) break;
    auto key = statement->get_text(0);
    if (!key) return std::unexpected(key.error());
    auto value = statement->get_text(1);
    if (!value) return std::unexpected(value.error());
    // Each value was stored as JSON text by set_setting and is parsed back with json_value.
    members.set(std::move(*key), json_value(*value));
  }
  return json::Value(std::move(members));
}

Result<void> Database::set_setting(std::string_view key, const json::Value& value) {
  // A new key is inserted; an existing key keeps its row and has only its value replaced with the
  // JSON text of value.
  auto stored = conn.execute(
      "INSERT INTO settings VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
      json::write(value));
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Result<std::string> Database::add_attachment(std::string_view task_id, std::string_view name,
                                             std::span<const std::uint8_t> content, const json::Value& report) {
  // The attachment's task must be a task: the key's own refusal would only say that
  // some reference failed.
  auto found = conn.query_i64("SELECT count(*) FROM tasks WHERE id=?1", task_id);
  if (!found) return std::unexpected(found.error());
  // A missing task gets a message the user can act on rather than a bare constraint failure.
  if (*found == 0) return fail("This task no longer exists. Reload the job.");
  std::string attachment_id = id();
  auto stored = conn.execute("INSERT INTO attachments VALUES(?1,?2,?3,?4,?5)", attachment_id, task_id, name,
                             sql::Blob{content}, json::write(report));
  if (!stored) return std::unexpected(stored.error());
  // The generated id is returned so the caller can refer to the new attachment.
  return attachment_id;
}

}  // namespace trv::core
