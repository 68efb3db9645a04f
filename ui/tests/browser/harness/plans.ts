// Approved cutting plans made by the real core and worker program through the command driver,
// for the production page and the results panel: records with ids of the test's choosing,
// tasks with runs that complete, lots and approvals.
import { cpSync, rmSync } from 'node:fs';
import { DRIVER_BINARY, FIXTURES_DIR, TESTHOST_BINARY } from './fixtures';
import { rectangle_outline } from '../../../src/lib/layout/geometry';
import { run_driver } from './seed';
import { TestHost } from './testhost';
import { temp_dir } from '../../helpers/tempDirs';

export type Outline = { outer: { x: number; y: number }[]; holes: { x: number; y: number }[][] };

export function rectangle(w: number, h: number): Outline {
  return rectangle_outline(w, h);
}

/** A driver session: calls numbered in order; `run` sends them and checks every answer. */
export class DriverSession {
  private calls: object[] = [];

  constructor(readonly dataHome: string) {}

  request(body: Record<string, unknown>): this {
    this.calls.push({ id: this.calls.length + 1, cmd: 'command', args: { request: body } });
    return this;
  }

  entity(id: string, kind: 'customer' | 'project' | 'job', name: string, parentId: string | null = null, customerId: string | null = null): this {
    return this.request({ type: 'save_entity', entity: { id, kind, name, parentId, customerId, data: {}, updatedAt: '' } });
  }

  /** Sends the calls (the driver ends after the active run has ended) and returns each answer by call id. */
  run(): unknown[] {
    const lines = run_driver(DRIVER_BINARY, this.dataHome, this.calls);
    const answers: unknown[] = [];
    for (const line of lines) {
      if (typeof line.id !== 'number') continue;
      if ('err' in line) throw new Error(`call ${line.id} refused: ${String(line.err)}`);
      answers[line.id - 1] = line.ok;
    }
    this.calls = [];
    return answers;
  }
}

/** Runs one optimization to its end (the driver waits for it before it ends) and returns its run record. */
export function finished_run(dataHome: string, taskId: string, input: unknown, revision = 0): { id: string } {
  const lines = run_driver(DRIVER_BINARY, dataHome, [
    { id: 1, cmd: 'start_optimization', args: { taskId, revision, input, onProgress: { __channel: 'p' } } },
  ]);
  const started = lines.find((line) => line.id === 1);
  if (!started || !('ok' in started)) throw new Error(`the run did not start: ${JSON.stringify(started)}`);
  return started.ok as { id: string };
}

/** A data directory for a host or the driver, removed when the test file has run if not before. */
export function new_data_home(prefix: string): string {
  return temp_dir(`trevamorix-${prefix}`);
}

export function linear_settings(fields: Record<string, unknown> = {}) {
  return {
    material: 'Steel',
    unit: 'mm',
    grade: 'S235',
    profile: '40x40',
    miterCuts: false,
    job: {},
    options: {
      kerf: '3',
      trimStart: '0',
      trimEnd: '0',
      goal: 'minimize_waste',
      allowMixedStockLengths: true,
      scrapStrategy: 'material_only',
      reuseOffcuts: false,
      reusableOffcutThreshold: '500',
      solverMode: 'fast',
      timeLimitMs: 300,
    },
    ...fields,
  };
}

export function sheet_settings(fields: Record<string, unknown> = {}) {
  return {
    schemaVersion: 1,
    jobName: 'Plates',
    unit: 'mm',
    grade: '',
    profile: '',
    options: { partGap: 3, edgeMargin: 5, quality: 'fast', objective: 'fewest_sheets', rotationPolicy: 'part_settings', timeLimitMs: 400, preferRemnants: false },
    ...fields,
  };
}

export const BAR_SPEC = { material: 'Steel', grade: 'S235', profile: '40x40' };

/** A grouped linear input: bars of `length` mm and the given cuts, all of steel S235 40x40. */
export function linear_input(stock: { id: string; label: string; length: number; quantity?: number | null }[], cuts: { id: string; label: string; length: number; quantity: number }[]) {
  return {
    unit: 'mm',
    material: 'Steel',
    groupingVersion: 1,
    stock: stock.map((row) => ({ cost: null, quantity: null, ...row, materialSpec: BAR_SPEC })),
    cuts: cuts.map((row) => ({ ...row, materialSpec: BAR_SPEC })),
    options: {
      kerf: 3,
      trimStart: 0,
      trimEnd: 0,
      goal: 'minimize_waste',
      allowMixedStockLengths: true,
      scrapStrategy: 'material_only',
      reuseOffcuts: false,
      reusableOffcutThreshold: 500,
      solverMode: 'fast',
      timeLimitMs: 300,
    },
  };
}

export interface SheetPart {
  id: string;
  name: string;
  w: number;
  h: number;
  quantity: number;
  rotations?: number[];
  /** The part's own outline when it is not the w × h rectangle. */
  outline?: Outline;
}

export function sheet_input(
  sheets: { id: string; name: string; w: number; h: number; quantity?: number | null; group?: string }[],
  parts: SheetPart[],
  options: { partGap?: number; edgeMargin?: number; timeLimitMs?: number } = {},
) {
  return {
    schemaVersion: 1,
    jobId: 'Plates',
    unit: 'mm',
    deterministicSeed: 11,
    lockedPlacements: [],
    parts: parts.map((part) => ({
      id: part.id,
      name: part.name,
      quantity: part.quantity,
      geometry: part.outline ?? rectangle(part.w, part.h),
      allowedRotations: part.rotations ?? [0, 90],
      materialGroup: 'steel::unspecified::10',
      priority: 0,
    })),
    sheets: sheets.map((sheet) => ({
      id: sheet.id,
      name: sheet.name,
      width: sheet.w,
      height: sheet.h,
      quantity: sheet.quantity ?? null,
      materialGroup: sheet.group ?? 'steel::unspecified::10',
      cost: null,
      isRemnant: false,
      geometry: rectangle(sheet.w, sheet.h),
    })),
    options: {
      partGap: options.partGap ?? 3,
      edgeMargin: options.edgeMargin ?? 5,
      quality: 'fast',
      objective: 'fewest_sheets',
      timeLimitMs: options.timeLimitMs ?? 400,
      preferRemnants: false,
    },
  };
}

export function bar_lot(name: string, quantity: number, length = 6000) {
  return {
    type: 'receive_stock',
    reason: 'Delivery',
    lot: { id: '', name, kind: '1d', material: 'Steel', grade: 'S235', profile: '40x40', length, quantity, reserved: 0, location: 'Rack A', isRemnant: false },
  };
}

export function sheet_lot(name: string, quantity: number, w: number, h: number, thickness = 10) {
  return {
    type: 'receive_stock',
    reason: 'Delivery',
    lot: { id: '', name, kind: '2d', material: 'Steel', grade: '', profile: '', thickness, length: w, width: h, quantity, reserved: 0, location: 'Plate rack', isRemnant: false },
  };
}

/** Maps every planned piece of a run to one lot and approves it. */
export function approve_with(dataHome: string, runId: string, kind: '1d' | '2d', lotId: string): void {
  const [page] = new DriverSession(dataHome)
    .request({ type: 'result_page', runId, unplaced: false, query: '', offset: 0, limit: 100000, summaryOnly: true })
    .run() as [{ items: Record<string, unknown>[] }];
  const key = kind === '2d' ? 'sheetInstanceId' : 'stockInstanceId';
  const allocations = page.items.map((piece) => ({ pieceId: piece[key], lotId }));
  new DriverSession(dataHome).request({ type: 'approve_run', runId, allocations }).run();
}

/** Runs a test against a host of its own on a copy of seeded data, removed afterwards. */
export async function with_seeded_host(seededHome: string, body: (host: TestHost) => Promise<void>): Promise<void> {
  const dataHome = new_data_home('copy');
  cpSync(seededHome, dataHome, { recursive: true });
  const host = await TestHost.start({ binary: TESTHOST_BINARY, fixtures: FIXTURES_DIR, env: { XDG_DATA_HOME: dataHome } });
  try {
    await body(host);
  } finally {
    await host.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
}
