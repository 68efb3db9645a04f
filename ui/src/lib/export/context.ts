// What the export worker knows of one run: the complete result rebuilt from the stored pieces,
// the context the linear documents print from, and the checks that refuse results which would
// give a wrong shop document.
import { as_list, as_object, value_text, type JsonObject } from './values';

export interface ExportTask {
  name: string;
  kind: string;
  settings: unknown;
}

export interface ExportRun {
  id?: string;
  summary: unknown;
  metadata: unknown;
  createdAt: string;
}

export interface JobDetails {
  jobNumber?: unknown;
  jobName?: unknown;
  customer?: unknown;
  revision?: unknown;
  preparedBy?: unknown;
  materialGrade: string;
  profile: string;
  notes?: unknown;
  [key: string]: unknown;
}

export interface LinearContext {
  job: JobDetails;
  material: unknown;
  unit: string;
  options: JsonObject;
  result: JsonObject;
  generatedAt: string;
  sourcePage: string;
}

export const SOURCE_PAGE = 'Trevamorix Desktop';

/** The run's metadata with its summary and the placed and unplaced lists added behind its keys. */
export function complete_result(task: ExportTask, run: ExportRun, placed: unknown[], unplaced: unknown[]): JsonObject {
  const result: JsonObject = { ...as_object(run.metadata) };
  const [placedKey, unplacedKey] = task.kind === '1d' ? ['plans', 'unplacedCuts'] : ['sheets', 'unplaced'];
  for (const key of ['summary', placedKey, unplacedKey]) delete result[key];
  result.summary = run.summary;
  result[placedKey] = placed;
  result[unplacedKey] = unplaced;
  return result;
}

/** The settings the run was made with, or the task's current ones for a run that kept none. */
export function run_settings(task: ExportTask, run: ExportRun): JsonObject {
  const draft = as_object(run.metadata).draftSettings;
  return as_object(draft === undefined || draft === null ? task.settings : draft);
}

export function linear_context(task: ExportTask, run: ExportRun, result: JsonObject): LinearContext {
  const settings = run_settings(task, run);
  const job = as_object(settings.job);
  const jobName = value_text(job.jobName) === '' ? task.name : job.jobName;
  const own = (key: string, jobKey: string) =>
    Object.hasOwn(settings, key) ? value_text(settings[key]) : value_text(job[jobKey]);
  return {
    job: { ...job, jobName, profile: own('profile', 'profile'), materialGrade: own('grade', 'materialGrade') },
    material: settings.material,
    unit: value_text(settings.unit),
    options: as_object(settings.options),
    result,
    generatedAt: run.createdAt,
    sourcePage: SOURCE_PAGE,
  };
}

/** The settings a sheet document reads its job name from. */
export function sheet_settings(task: ExportTask, run: ExportRun): JsonObject {
  return { ...run_settings(task, run), parts: [] };
}

export const PLACED_INCOMPLETE = 'The detailed placed-cut result is incomplete. Production downloads were not generated.';
export const UNPLACED_INCOMPLETE = 'The detailed unplaced-cut result is incomplete. Production downloads were not generated.';
export const NOT_EXPORTABLE = 'Cancelled results without an incumbent and failed results cannot be exported.';
export const INVARIANTS_FAILED = 'This result failed its solver invariant checks and cannot be exported.';

/** Production documents need every placed and unplaced cut the summary counts. */
export function check_linear_complete(result: JsonObject): void {
  const summary = as_object(result.summary);
  let cuts = 0;
  for (const plan of as_list(result.plans)) cuts += as_list(as_object(plan).cuts).length;
  if (cuts !== summary.totalCuts) throw new Error(PLACED_INCOMPLETE);
  const total = summary.totalUnplacedCuts;
  if (total !== undefined && total !== null && as_list(result.unplacedCuts).length !== total) throw new Error(UNPLACED_INCOMPLETE);
}

export function check_sheet_exportable(result: JsonObject): void {
  const solver = as_object(result.solver);
  const sheets = as_list(result.sheets);
  if (solver.status === 'failed' || (solver.status === 'cancelled' && sheets.length === 0)) throw new Error(NOT_EXPORTABLE);
  if (solver.invariantsValid === false) throw new Error(INVARIANTS_FAILED);
}
