// Customers, projects and jobs, the dashboard and the settings.
#include "cases.hpp"

namespace trv::app::cases {

// Entities of one kind are filtered and paged by the database with the query, offset, limit and
// parent as they came; as_json turns its result, or its error, into the reply.
Reply run(Context& c, requests::Entities& r) {
  return as_json(c.db.entities_filtered(r.kind, r.query, r.offset, r.limit, r.parent_id));
}
Reply run(Context& c, requests::Entity& r) { return as_json(c.db.entity(r.entity_id)); }
Reply run(Context& c, requests::SaveEntity& r) { return as_json(c.db.save_entity(std::move(r.entity))); }
Reply run(Context& c, requests::DeleteCustomer& r) { return null_on_success(c.db.delete_customer(r.customer_id)); }
Reply run(Context& c, requests::DeleteProject& r) { return null_on_success(c.db.delete_project(r.project_id)); }
Reply run(Context& c, requests::DeleteJob& r) { return null_on_success(c.db.delete_job(r.job_id)); }
Reply run(Context& c, requests::FinishJob& r) { return null_on_success(c.db.finish_job(r.job_id)); }
// The database's answer is the reply itself here, with no as_json step, unlike the entity cases
// above.
Reply run(Context& c, requests::Dashboard&) { return c.db.dashboard(); }
Reply run(Context& c, requests::Settings&) { return c.db.settings(); }
Reply run(Context& c, requests::SetSetting& r) { return null_on_success(c.db.set_setting(r.key, r.value)); }

}  // namespace trv::app::cases
