// The material requirements of a job or run as the desktop program computes them, and
// the saved plans that keep them.
import { file_name_stem } from '../../lib/fileNames';
import type { MaterialRequirements, RequirementTask } from '../../lib/purchaseList';

export interface PlanningTask extends RequirementTask {
  taskId: string;
  kind: string;
}

export interface Requirements extends MaterialRequirements {
  jobId: string;
  scopeTaskId: string | null;
  tasks: PlanningTask[];
}

export interface MaterialPlan {
  id: string;
  name: string;
  requirements: Requirements;
  inputsChanged: boolean;
}

export interface MaterialPlanItem {
  id: string;
  name: string;
  createdAt: string;
  complete: boolean;
  inputsChanged: boolean;
}

/** The name a plan is saved and exported under when the user typed none. */
export function proposed_plan_name(requirements: Requirements, runScoped: boolean): string {
  const base = runScoped ? (requirements.tasks[0]?.taskName ?? requirements.jobName) : requirements.jobName;
  return `${base} materials`;
}

export function purchase_list_file_name(planName: string): string {
  return `${file_name_stem(planName, 'material-plan')}-purchase-list.csv`;
}
