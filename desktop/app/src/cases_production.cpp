// Production: approval of a run with its stock, the production list, cuts and
// remnants, release and re-planning of a task's remaining work.
#include "cases.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::ApproveRun& r) { return null_on_success(c.db.approve_run(r.run_id, r.allocations)); }
Reply run(Context& c, requests::Production& r) {
  return as_json(c.db.production_filtered(r.offset, r.limit, r.customer_id, r.project_id, r.job_id));
}
Reply run(Context& c, requests::ProductionRemnants& r) {
  return as_json(c.db.production_remnants(r.run_id, r.piece_id));
}
Reply run(Context& c, requests::RecordCut& r) {
  return null_on_success(c.db.record_cut(r.run_id, r.piece_id, r.operation_id, r.remnants));
}
Reply run(Context& c, requests::ConfirmRemnants& r) {
  return null_on_success(c.db.confirm_remnants(r.run_id, r.piece_id, r.operation_id, r.remnants));
}
Reply run(Context& c, requests::ReleaseTask& r) { return null_on_success(c.db.release_task(r.task_id, r.cancel)); }
Reply run(Context& c, requests::ReplanRemaining& r) { return as_json(c.db.replan_remaining(r.task_id)); }

}  // namespace trv::app::cases
