import { describe, expect, test } from 'vitest';
import { INVARIANTS_FAILED, NOT_EXPORTABLE, PLACED_INCOMPLETE, linear_context } from '../../../src/lib/export/context';
import { export_file_name } from '../../../src/lib/export/driver';
import { ExportSession, type ExportAnswer } from '../../../src/lib/export/session';
import type { JsonObject } from '../../../src/lib/export/values';
import { copy, fixture_run, type FixtureRun } from '../../helpers/exportFixtures';

/** Runs one export through a worker session the way the driver feeds it: start, batches of 200, finish. */
function export_with(run: FixtureRun, format: string, change: (fixture: FixtureRun) => void = () => undefined): ExportAnswer {
  const fixture = copy(run);
  change(fixture);
  const session = new ExportSession();
  const answers = [session.handle({ type: 'start', task: fixture.task, run: fixture.run, format })];
  for (let i = 0; i < fixture.placed.length; i += 200) answers.push(session.handle({ type: 'batch', unplaced: false, items: fixture.placed.slice(i, i + 200) }));
  answers.push(session.handle({ type: 'batch', unplaced: true, items: fixture.unplaced }));
  expect(answers.every((answer) => 'ready' in answer)).toBe(true);
  return session.handle({ type: 'finish' });
}

const text = (answer: ExportAnswer) => new TextDecoder().decode((answer as { bytes: Uint8Array }).bytes);

describe('export worker session', () => {
  const linear = fixture_run('linear-run');
  const sheet = fixture_run('sheet-run');

  test.each([
    ['linear', 'pdf', 'pdf', '%PDF-1.4'],
    ['linear', 'print', 'pdf', '%PDF-1.4'],
    ['linear', 'labels', 'pdf', '%PDF-1.4'],
    ['linear', 'xlsx', 'xlsx', 'PK'],
    ['linear', 'json', 'json', '{\n  "draftSettings"'],
    ['linear', 'csv', 'csv', 'field,value\r\n'],
    ['sheet', 'pdf', 'pdf', '%PDF-1.4'],
    ['sheet', 'print', 'pdf', '%PDF-1.4'],
    ['sheet', 'csv', 'csv', 'job_name,'],
    ['sheet', 'xlsx', 'xlsx', 'PK'],
    ['sheet', 'dxf', 'dxf', '0\nSECTION'],
    ['sheet', 'svg', 'svg', '<?xml'],
  ])('a %s run in %s gives a .%s file', (kind, format, extension, start) => {
    const answer = export_with(kind === 'linear' ? linear : sheet, format);
    expect(answer).toMatchObject({ extension });
    expect(text(answer).startsWith(start)).toBe(true);
  });

  test('a linear CSV without miter planning is the summary CSV', () => {
    const answer = export_with(linear, 'csv', (fixture) => delete (fixture.run.metadata as JsonObject).miterPlanningVersion);
    expect(text(answer).startsWith('section,metric,value\nsummary,stock_pieces_used,2')).toBe(true);
  });

  test('the JSON rebuilds the complete result in stored order behind the metadata', () => {
    const result = JSON.parse(text(export_with(linear, 'json'))) as JsonObject;
    expect(Object.keys(result).slice(-3)).toEqual(['summary', 'plans', 'unplacedCuts']);
    expect(result.plans).toEqual(linear.placed);
  });

  test('a summary counting more cuts than the plans hold refuses production files but not the summary or JSON', () => {
    const short = (fixture: FixtureRun) => {
      (fixture.run.summary as JsonObject).totalCuts = 5;
      delete (fixture.run.metadata as JsonObject).miterPlanningVersion;
    };
    for (const format of ['pdf', 'xlsx', 'labels']) expect(export_with(linear, format, short)).toEqual({ error: `Error: ${PLACED_INCOMPLETE}` });
    expect(export_with(linear, 'csv', short)).toHaveProperty('bytes');
    expect(export_with(linear, 'json', short)).toHaveProperty('bytes');
  });

  test.each([
    ['a cancelled run with a sheet', { status: 'cancelled', invariantsValid: true }, true, null],
    ['a cancelled run without a sheet', { status: 'cancelled', invariantsValid: true }, false, NOT_EXPORTABLE],
    ['a failed run', { status: 'failed', invariantsValid: true }, true, NOT_EXPORTABLE],
    ['failed invariants', { status: 'completed', invariantsValid: false }, true, INVARIANTS_FAILED],
  ])('%s', (_, solver, withSheets, refusal) => {
    const change = (fixture: FixtureRun) => {
      (fixture.run.metadata as JsonObject).solver = solver;
      if (!withSheets) fixture.placed = [];
    };
    const answer = export_with(sheet, 'svg', change);
    if (refusal) expect(answer).toEqual({ error: `Error: ${refusal}` });
    else expect(answer).toHaveProperty('bytes');
    // JSON is never refused.
    expect(export_with(sheet, 'json', change)).toHaveProperty('bytes');
  });

  test('a run without draft settings prints with the task’s current settings', () => {
    const fixture = copy(linear);
    delete (fixture.run.metadata as JsonObject).draftSettings;
    fixture.task.settings = { material: 'Alu', unit: 'inch', grade: '6060', job: { jobNumber: 'N-7' }, options: { kerf: '0.1' } };
    const context = linear_context(fixture.task, fixture.run, fixture.result);
    expect([context.unit, context.material, context.job.jobNumber, context.job.jobName, context.job.materialGrade]).toEqual(['inch', 'Alu', 'N-7', 'Frame A/2', '6060']);
  });

  test('a failure keeps the collected pieces: a later finish still works', () => {
    const session = new ExportSession();
    expect(session.handle({ type: 'finish' })).toEqual({ error: 'Error: The export was not started.' });
    session.handle({ type: 'start', task: linear.task, run: linear.run, format: 'json' });
    session.handle({ type: 'batch', unplaced: false, items: linear.placed });
    expect(session.handle({ type: 'ping' })).toEqual({ ready: true });
    const result = JSON.parse(text(session.handle({ type: 'finish' }))) as JsonObject;
    expect(result.plans).toHaveLength(2);
  });
});

describe('export file names', () => {
  test.each([
    ['Frame A/2', 'pdf', 'Frame-A-2.pdf'],
    ['###', 'csv', '-.csv'],
    ['', 'svg', 'cutting-plan.svg'],
    ['Träger_v1.2', 'xlsx', 'Träger_v1.2.xlsx'],
  ])('%j → %s', (name, extension, file) => {
    expect(export_file_name(name, extension)).toBe(file);
  });
});
