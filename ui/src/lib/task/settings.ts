// The task settings document: what a new task of each kind starts with, and reading a
// stored document that may lack keys (documents are never migrated).
import type { Task, TaskKind } from '../../records/types';

/** Plan details printed on shop documents (linear tasks). */
export interface JobDetails {
  jobNumber: string;
  jobName: string;
  customer: string;
  revision: string;
  preparedBy: string;
  materialGrade: string;
  profile: string;
  notes: string;
}

export const LINEAR_GOALS = ['minimize_waste', 'fewest_stock', 'minimize_cost'] as const;
export const SCRAP_STRATEGIES = ['material_only', 'concentrate_offcuts', 'minimize_tiny_scrap', 'prefer_exact_bars'] as const;
export const SOLVER_MODES = ['fast', 'auto', 'optimal'] as const;
export const SHEET_QUALITIES = ['fast', 'balanced', 'best_within_time'] as const;
export const SHEET_OBJECTIVES = ['fewest_sheets', 'lowest_cost', 'reusable_remnants'] as const;
export const ROTATION_POLICIES = ['part_settings', 'right_angles', 'any'] as const;

/** Cutting rules of a linear task; the four lengths keep the text the user typed. */
export interface LinearOptions {
  kerf: string;
  trimStart: string;
  trimEnd: string;
  goal: string;
  allowMixedStockLengths: boolean;
  scrapStrategy: string;
  reuseOffcuts: boolean;
  reusableOffcutThreshold: string;
  solverMode: string;
  timeLimitMs: number;
}

export interface LinearSettings {
  material: string;
  unit: string;
  grade: string;
  profile: string;
  miterCuts: boolean;
  job: JobDetails;
  options: LinearOptions;
}

export interface SheetOptions {
  partGap: number;
  edgeMargin: number;
  quality: string;
  objective: string;
  rotationPolicy: string;
  timeLimitMs: number;
  preferRemnants: boolean;
}

export interface SheetSettings {
  schemaVersion: number;
  jobName: string;
  unit: string;
  grade: string;
  profile: string;
  options: SheetOptions;
  lockedPlacements?: unknown[];
}

/** A stored settings document as the page handles it: a free object, keys it does not know kept. */
export type SettingsDocument = Record<string, unknown>;

/** The search time a new sheet task starts with, and the one the rules panel recommends. */
export const SHEET_TIME_LIMIT_MS = 300_000;

export function default_job_details(): JobDetails {
  return { jobNumber: '', jobName: '', customer: '', revision: '', preparedBy: '', materialGrade: '', profile: '', notes: '' };
}

export function default_linear_settings(): LinearSettings {
  return {
    material: 'steel',
    unit: 'mm',
    grade: '',
    profile: '',
    miterCuts: false,
    job: default_job_details(),
    options: {
      kerf: '3',
      trimStart: '0',
      trimEnd: '0',
      goal: 'minimize_waste',
      allowMixedStockLengths: true,
      scrapStrategy: 'material_only',
      reuseOffcuts: false,
      reusableOffcutThreshold: '500',
      solverMode: 'optimal',
      timeLimitMs: 3000,
    },
  };
}

export function default_sheet_settings(): SheetSettings {
  return {
    schemaVersion: 1,
    jobName: 'New nesting task',
    unit: 'mm',
    grade: '',
    profile: '',
    options: {
      partGap: 3,
      edgeMargin: 5,
      quality: 'balanced',
      objective: 'fewest_sheets',
      rotationPolicy: 'part_settings',
      timeLimitMs: SHEET_TIME_LIMIT_MS,
      preferRemnants: false,
    },
  };
}

/** A new task's settings document, fresh objects each time (callers may change them). */
export function default_task_settings(kind: '1d'): LinearSettings;
export function default_task_settings(kind: '2d'): SheetSettings;
export function default_task_settings(kind: TaskKind): LinearSettings | SheetSettings;
export function default_task_settings(kind: TaskKind): LinearSettings | SheetSettings {
  return kind === '2d' ? default_sheet_settings() : default_linear_settings();
}

export function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A task's settings as an object; a document that no longer reads (null) counts as empty. */
export function settings_of(task: Pick<Task, 'settings'>): SettingsDocument {
  return is_object(task.settings) ? task.settings : {};
}

/** The `options` object of a settings document, empty when missing. */
export function options_of(settings: SettingsDocument): Record<string, unknown> {
  return is_object(settings.options) ? settings.options : {};
}

/** The task unit, "mm" when the document has none. */
export function unit_of(settings: SettingsDocument): string {
  return typeof settings.unit === 'string' ? settings.unit : 'mm';
}

/** Whether mitred end cuts are on. */
export function miter_cuts_of(settings: SettingsDocument): boolean {
  return settings.miterCuts === true;
}
