// The stored runs the document tests export, read as the export worker would collect them.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { complete_result, type ExportRun, type ExportTask } from '../../src/lib/export/context';
import type { JsonObject } from '../../src/lib/export/values';

export interface FixtureRun {
  task: ExportTask;
  run: ExportRun & { id: string };
  placed: JsonObject[];
  unplaced: JsonObject[];
  result: JsonObject;
}

export const FIXTURE_DIR = join(__dirname, '..', 'fixtures', 'export');

export function fixture_run(name: 'linear-run' | 'sheet-run'): FixtureRun {
  const data = JSON.parse(readFileSync(join(FIXTURE_DIR, `${name}.json`), 'utf8')) as Record<string, unknown>;
  const task = data.task as ExportTask;
  const run = data.run as FixtureRun['run'];
  const placed = (data.plans ?? data.sheets) as JsonObject[];
  const unplaced = data.unplaced as JsonObject[];
  return { task, run, placed, unplaced, result: complete_result(task, run, placed, unplaced) };
}

/** A deep copy to change for one case. */
export function copy<T>(value: T): T {
  return structuredClone(value);
}
