// Production: the production list, remnants of a piece, releasing a task and
// re-planning its remaining work.
#include "cases.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::Production& r) {
  return as_json(c.db.production_filtered(r.offset, r.limit, r.customer_id, r.project_id, r.job_id));
}
Reply run(Context& c, requests::ProductionRemnants& r) {
  return as_json(c.db.production_remnants(r.run_id, r.piece_id));
}
Reply run(Context& c, requests::ReleaseTask& r) { return null_on_success(c.db.release_task(r.task_id, r.cancel)); }
Reply run(Context& c, requests::ReplanRemaining& r) { return as_json(c.db.replan_remaining(r.task_id)); }

}  // namespace trv::app::cases
