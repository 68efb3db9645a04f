// What the results panel reads off a run: the settings it was made with, whether it still
// matches the task, its four figures and the texts of its stock usage rows.
import type { Run, Task, TaskKind } from '../../records/types';
import { material_spec_caption, type MaterialSpec } from '../task/materialSpec';
import { settings_of, unit_of } from '../task/settings';

export const SAVED = 'All changes saved';

/** The task as the run saw it: its settings replaced by the run's `draftSettings` when present. */
export function run_settings_task(task: Task, run: Run | null): Task {
  const draft = run?.metadata?.draftSettings;
  return draft !== undefined && draft !== null ? { ...task, settings: draft } : task;
}

/** A result is stale when the task moved on since the run, or has edits not yet saved. */
export function is_stale(run: Run, task: Task, saveStatus: string): boolean {
  return run.revision !== task.revision || saveStatus !== SAVED;
}

function summary_number(run: Run, key: string): number {
  const value = run.summary?.[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export interface SummaryFigures {
  used: number;
  placed: number;
  utilisation: number;
  unplaced: number;
}

export function summary_figures(run: Run, kind: TaskKind): SummaryFigures {
  if (kind === '2d') {
    return {
      used: summary_number(run, 'sheetsUsed'),
      placed: summary_number(run, 'placedParts'),
      utilisation: summary_number(run, 'utilizationPercent'),
      unplaced: summary_number(run, 'unplacedParts'),
    };
  }
  return {
    used: summary_number(run, 'stockPiecesUsed'),
    placed: summary_number(run, 'totalCuts'),
    utilisation: 100 - summary_number(run, 'wastePercent'),
    unplaced: summary_number(run, 'totalUnplacedCuts'),
  };
}

/** The id a stored piece is asked for by: its stock instance on a bar, its sheet instance on a sheet. */
export function piece_key(item: Record<string, unknown>, kind: TaskKind): string {
  const id = kind === '2d' ? item.sheetInstanceId : item.stockInstanceId;
  return typeof id === 'string' ? id : '';
}

export function count_word(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}

/** "Bar" or "Sheet". */
export function stock_noun(kind: TaskKind): string {
  return kind === '2d' ? 'Sheet' : 'Bar';
}

const SIX_DECIMALS = new Intl.NumberFormat(undefined, { maximumFractionDigits: 6 });

/** A stock usage number: at most six decimals, grouped. */
export function usage_number(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? SIX_DECIMALS.format(value) : '';
}

export const ONE_DECIMAL = new Intl.NumberFormat(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

function spec_of(value: unknown): MaterialSpec | null {
  if (typeof value !== 'object' || value === null) return null;
  const { material, grade, profile } = value as Record<string, unknown>;
  if (typeof material !== 'string' || typeof grade !== 'string' || typeof profile !== 'string') return null;
  return { material, grade, profile };
}

function text_setting(settings: Record<string, unknown>, key: string): string {
  const value = settings[key];
  return typeof value === 'string' ? value.trim() : '';
}

/**
 * The material text of a stock usage row: the row's own material spec; for a bar
 * without one the run's material, grade and profile; for a sheet its material group read from
 * the right as thickness, grade and material.
 */
export function usage_material_text(row: Record<string, unknown>, kind: TaskKind, runTask: Pick<Task, 'settings'>): string {
  const spec = spec_of(row.materialSpec);
  if (spec) return material_spec_caption(spec);
  const settings = settings_of(runTask);
  if (kind === '1d') {
    return material_spec_caption({
      material: text_setting(settings, 'material'),
      grade: text_setting(settings, 'grade'),
      profile: text_setting(settings, 'profile'),
    });
  }
  const group = typeof row.materialGroup === 'string' ? row.materialGroup : '';
  const parts = group.split('::');
  if (parts.length < 3) return group === '' ? 'Unspecified material' : group;
  const thickness = parts.pop()!;
  const grade = parts.pop()!;
  const material = parts.join('::');
  const number = Number(thickness);
  const unit = unit_of(settings);
  const thicknessText =
    thickness === 'unspecified' || thickness.trim() === '' || !Number.isFinite(number) ? 'Unspecified thickness' : `${thickness} ${unit} thick`;
  return `${material} / ${grade === 'unspecified' ? 'Unspecified grade' : grade} / ${thicknessText}`;
}
