// Documents the builder makes are taken by the real worker program: a grouped, mitred bar
// task and a sheet task with circles, voids and turned parts both complete; the placements
// of one sheet run, stored as locks, are all kept by the next build and laid where they were.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { build_solver_input, type SolverInput } from '../../src/lib/solverInput/buildInput';
import type { LockEntry } from '../../src/lib/solverInput/lockedPlacements';
import { example_rows } from '../../src/lib/task/rows';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Task, TaskRow, TaskSnapshot } from '../../src/records/types';

const buildDir = resolve(process.env.TREVAMORIX_BUILD_DIR || join(__dirname, '..', '..', '..', 'build'));
const KERFWORK = [join(buildDir, 'bin', 'kerfwork'), join(buildDir, 'components', 'kerfwork', 'kerfwork')].find((path) => existsSync(path));

type Json = Record<string, unknown>;

function run_worker(kind: '1d' | '2d', input: SolverInput): Json {
  const dir = mkdtempSync(join(tmpdir(), 'trevamorix-build-'));
  try {
    writeFileSync(join(dir, 'input.json'), JSON.stringify(input));
    execFileSync(KERFWORK!, [kind, join(dir, 'input.json'), join(dir, 'result.json')], { stdio: 'pipe' });
    return JSON.parse(readFileSync(join(dir, 'result.json'), 'utf8')) as Json;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function task(kind: '1d' | '2d', settings: Json): Task {
  return { id: 't', jobId: 'j', name: 'Task', kind, revision: 1, status: 'draft', settings: { ...default_task_settings(kind), ...settings } };
}

function built(snapshot: TaskSnapshot) {
  const answer = build_solver_input(snapshot);
  if ('error' in answer) throw new Error(answer.error);
  return answer;
}

function with_data(row: TaskRow, data: Json): TaskRow {
  return { ...row, data: { ...row.data, ...data } };
}

describe.skipIf(!KERFWORK)('the worker program takes built documents', () => {
  test('a grouped, mitred bar task completes with every part placed', () => {
    const base = task('1d', { miterCuts: true });
    const rows = example_rows(base);
    rows.push(with_data({ ...rows[1]!, id: 'alu-part', position: 9 }, { label: 'Alu trim', length: '600', quantity: '2', material: 'Alu' }));
    rows.push(with_data({ ...rows[0]!, id: 'alu-bar', position: 9 }, { label: 'Alu bar', length: '3000', quantity: '', material: 'Alu' }));
    rows[1] = with_data(rows[1]!, { leftAngleDeg: '45', rightAngleDeg: '-45', profileWidth: '40' });
    const input = built({ task: { ...base, settings: { ...(base.settings as Json), options: { ...default_task_settings('1d').options, timeLimitMs: 500 } } }, rows }).input;
    const result = run_worker('1d', input);
    expect(result.groupingVersion).toBe(1);
    expect((result.materialGroups as unknown[]).length).toBe(2);
    expect((result.summary as Json).totalUnplacedCuts).toBe(0);
    expect((result.summary as Json).totalCuts).toBe(4 + 6 + 5 + 8 + 2);
  });

  test('a sheet task completes, and its placements locked again are all kept and stay put', () => {
    const base = task('2d', { jobName: 'Plates for Łódź', options: { ...default_task_settings('2d').options, timeLimitMs: 800, rotationPolicy: 'any' } });
    const rows = example_rows(base);
    rows.push(with_data({ ...rows[1]!, id: 'disc', position: 7 }, { name: 'Disc', shape: 'circle', diameter: 180, quantity: 2 }));
    rows.push(
      with_data({ ...rows[0]!, id: 'offcut', position: 3 }, {
        name: 'Offcut with a hole',
        width: 800,
        height: 600,
        quantity: 1,
        isRemnant: true,
        voidsConfirmed: true,
        geometryMm: {
          outer: [{ x: 0, y: 0 }, { x: 800, y: 0 }, { x: 800, y: 600 }, { x: 0, y: 600 }],
          holes: [[{ x: 300, y: 200 }, { x: 500, y: 200 }, { x: 500, y: 400 }, { x: 300, y: 400 }]],
        },
      }),
    );
    rows.push(
      with_data({ ...rows[1]!, id: 'bracket', position: 8 }, {
        name: 'Bracket',
        quantity: 1,
        geometryHash: 'g2d-0000abcd',
        geometryMm: {
          outer: [{ x: 0, y: 0 }, { x: 240, y: 0 }, { x: 240, y: 70 }, { x: 80, y: 70 }, { x: 80, y: 190 }, { x: 0, y: 190 }],
          holes: [[{ x: 20, y: 20 }, { x: 50, y: 20 }, { x: 50, y: 50 }, { x: 20, y: 50 }]],
        },
      }),
    );
    const input = built({ task: base, rows }).input as { parts: { id: string; allowedRotations: number[] }[] };
    // Odd angles, so the kept locks show the page turns outlines exactly as the solver does.
    for (const part of input.parts) if (part.id === rows[3]!.id) part.allowedRotations = [30];
    for (const part of input.parts) if (part.id === 'bracket') part.allowedRotations = [-15];
    const first = run_worker('2d', input as unknown as SolverInput);
    const solver = first.solver as Json;
    expect(solver.invariantsValid).toBe(true);
    expect(first.unplaced).toEqual([]);

    const sheets = first.sheets as Json[];
    const locks: LockEntry[] = sheets.flatMap((sheet) =>
      (sheet.placements as Json[]).map((placement) => ({
        sheetDefinitionId: sheet.sheetDefinitionId as string,
        placement: { ...placement, locked: true } as LockEntry['placement'],
      })),
    );
    const turns = new Set(locks.map((entry) => entry.placement.rotationDeg));
    expect(turns.has(30) && turns.has(345)).toBe(true);
    const again = built({ task: { ...base, settings: { ...(base.settings as Json), lockedPlacements: locks } }, rows });
    expect(again.droppedLocks).toEqual([]);
    expect((again.input as { lockedPlacements: unknown[] }).lockedPlacements).toEqual(locks);

    const second = run_worker('2d', again.input);
    expect((second.solver as Json).invariantsValid).toBe(true);
    const placed = new Map(
      (second.sheets as Json[]).flatMap((sheet) => (sheet.placements as Json[]).map((p) => [p.partInstanceId as string, p] as const)),
    );
    for (const { placement } of locks) {
      expect(placed.get(placement.partInstanceId)).toMatchObject({ x: placement.x, y: placement.y, outer: placement.outer, locked: true });
    }
  });
});
