// Layouts the nesting solver itself accepted must pass the page's layout check: both answer by
// the same conflict rule. Runs the real worker program when the build directory has it.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { validate_layout, type LayoutResult } from '../../../src/lib/layout/layoutCheck';

const buildDir = resolve(process.env.TREVAMORIX_BUILD_DIR || join(__dirname, '..', '..', '..', '..', 'build'));
const KERFWORK = [join(buildDir, 'bin', 'kerfwork'), join(buildDir, 'components', 'kerfwork', 'kerfwork')].find((path) => existsSync(path));

function outline(points: number[][]) {
  return { outer: points.map(([x, y]) => ({ x, y })), holes: [] };
}

function nest(partGap: number, edgeMargin: number): LayoutResult {
  const input = {
    schemaVersion: 1,
    jobId: 'job',
    unit: 'mm',
    deterministicSeed: 7,
    lockedPlacements: [],
    parts: [
      { id: 'R', name: 'Rect', quantity: 12, geometry: outline([[0, 0], [100, 0], [100, 50], [0, 50]]), allowedRotations: [0, 90], materialGroup: 'g', priority: 0 },
      { id: 'T', name: 'Tri', quantity: 6, geometry: outline([[0, 0], [80, 0], [0, 80]]), allowedRotations: [0, 90, 180, 270], materialGroup: 'g', priority: 0 },
      { id: 'L', name: 'Ell', quantity: 3, geometry: outline([[0, 0], [90, 0], [90, 30], [30, 30], [30, 90], [0, 90]]), allowedRotations: [0, 180], materialGroup: 'g', priority: 0 },
    ],
    sheets: [
      {
        id: 'S', name: 'Sheet', width: 300, height: 200, quantity: null, materialGroup: 'g', cost: null, isRemnant: false,
        geometry: { outer: [{ x: 0, y: 0 }, { x: 300, y: 0 }, { x: 300, y: 200 }, { x: 0, y: 200 }], holes: [outline([[140, 120], [170, 120], [170, 150], [140, 150]]).outer] },
      },
    ],
    options: { partGap, edgeMargin, quality: 'fast', objective: 'fewest_sheets', timeLimitMs: 500, preferRemnants: false },
  };
  const dir = mkdtempSync(join(tmpdir(), 'trevamorix-nest-'));
  try {
    writeFileSync(join(dir, 'input.json'), JSON.stringify(input));
    execFileSync(KERFWORK!, ['2d', join(dir, 'input.json'), join(dir, 'result.json')], { stdio: 'pipe' });
    return JSON.parse(readFileSync(join(dir, 'result.json'), 'utf8')) as LayoutResult;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe.skipIf(!KERFWORK)('layouts of the nesting solver', () => {
  test.each([
    [0, 0],
    [3, 5],
  ])('with gap %i and margin %i pass the layout check', (gap, margin) => {
    const result = nest(gap, margin);
    expect(result.solver?.invariantsValid).toBe(true);
    const placed = (result.sheets ?? []).reduce((sum, sheet) => sum + (sheet.placements?.length ?? 0), 0);
    expect(placed).toBeGreaterThan(10);
    expect(validate_layout(result, gap, margin).errors).toEqual([]);
  });
});
