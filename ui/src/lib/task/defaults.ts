// The settings document a new task starts with. Only the page reads these documents;
// the desktop program stores them as they are.
import type { TaskKind } from '../../records/types';

export type TaskSettings = Record<string, unknown>;

function linear_settings(): TaskSettings {
  return {
    material: 'steel',
    unit: 'mm',
    grade: '',
    profile: '',
    miterCuts: false,
    job: {
      jobNumber: '',
      jobName: '',
      customer: '',
      revision: '',
      preparedBy: '',
      materialGrade: '',
      profile: '',
      notes: '',
    },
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

function sheet_settings(): TaskSettings {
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
      timeLimitMs: 300000,
      preferRemnants: false,
    },
  };
}

/** A fresh document each call, so no two tasks share a nested object. */
export function default_task_settings(kind: TaskKind): TaskSettings {
  return kind === '1d' ? linear_settings() : sheet_settings();
}
