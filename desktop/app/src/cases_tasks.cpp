// Tasks, their part and stock rows, and attachments.
#include "cases.hpp"
#include "trv/common/base64.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::Tasks& r) { return as_json(c.db.tasks(r.job_id)); }
Reply run(Context& c, requests::Task& r) { return as_json(c.db.task(r.task_id)); }
Reply run(Context& c, requests::DeleteTask& r) { return null_on_success(c.db.delete_task(r.task_id)); }
Reply run(Context& c, requests::CreateTask& r) {
  return as_json(c.db.create_task(r.job_id, r.name, r.kind, r.settings));
}
Reply run(Context& c, requests::Rows& r) {
  return as_json(c.db.rows(r.task_id, r.section, r.query, r.offset, r.limit));
}
Reply run(Context& c, requests::PatchRows& r) {
  auto revision = c.db.patch_rows(r.task_id, r.revision, r.patch);
  if (!revision) return std::unexpected(std::move(revision.error()));
  return json::Value(*revision);
}
// Read after every save: the rows are written as they are read, each stored document
// copied as it stands when it already is its sorted text, so the reply is the same
// text as the snapshot value written with sorted keys.
Reply run(Context& c, requests::Snapshot& r) {
  auto task = c.db.task(r.task_id);
  if (!task) return std::unexpected(std::move(task.error()));
  std::string text = "{\"rows\":[";
  bool first = true;
  auto read = c.db.each_stored_row(r.task_id, [&](const core::StoredTaskRow& row) {
    if (!first) text.push_back(',');
    first = false;
    text += "{\"data\":";
    json::write_stored(text, row.data);
    text += ",\"id\":";
    json::write_string(text, row.id);
    text += ",\"position\":";
    text += std::to_string(row.position);
    text += ",\"section\":";
    json::write_string(text, row.section);
    text.push_back('}');
  });
  if (!read) return std::unexpected(std::move(read.error()));
  text += "],\"task\":";
  json::write_to(text, core::to_json(*task), json::KeyOrder::Sorted);
  text.push_back('}');
  return ReplyText{std::move(text)};
}
Reply run(Context& c, requests::RowsByIds& r) { return as_json(c.db.rows_by_ids(r.task_id, r.ids)); }

Reply run(Context& c, requests::AddAttachment& r) {
  auto content = base64::decode(r.base64);
  if (!content) return fail(std::move(content.error()));
  auto id = c.db.add_attachment(r.task_id, r.name, *content, r.report);
  if (!id) return std::unexpected(std::move(id.error()));
  return json::Value(std::move(*id));
}

}  // namespace trv::app::cases
