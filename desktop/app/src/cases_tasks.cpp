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
Reply run(Context& c, requests::Snapshot& r) { return c.db.snapshot(r.task_id); }
Reply run(Context& c, requests::RowsByIds& r) { return as_json(c.db.rows_by_ids(r.task_id, r.ids)); }

Reply run(Context& c, requests::AddAttachment& r) {
  auto content = base64::decode(r.base64);
  if (!content) return fail(std::move(content.error()));
  auto id = c.db.add_attachment(r.task_id, r.name, *content, r.report);
  if (!id) return std::unexpected(std::move(id.error()));
  return json::Value(std::move(*id));
}

}  // namespace trv::app::cases
