// Material plans: the requirements of a job or of one run's task, saving them as a
// named plan, the job's plans and one plan. The operations make every check.
#include "cases.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::MaterialRequirements& r) {
  return as_json(c.db.material_requirements(r.job_id, r.run_id));
}
Reply run(Context& c, requests::SaveMaterialPlan& r) {
  return c.db.save_material_plan(r.job_id, r.run_id, r.name, r.expected_run_ids);
}
Reply run(Context& c, requests::MaterialPlans& r) {
  return as_json(c.db.material_plans(r.job_id, r.task_id, r.offset, r.limit));
}
Reply run(Context& c, requests::MaterialPlan& r) { return c.db.material_plan(r.plan_id); }

}  // namespace trv::app::cases
