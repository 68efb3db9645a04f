import { test } from 'vitest';
import { drawing_readers } from '../src/lib/drawing/dispatch';
import { import_file, type ImportAnswer } from '../src/lib/import/dispatch';
import type { DrawingImportReport, Geometry, LinearDrawingReport } from '../src/lib/drawing/types';
import { check_geometry } from '../src/lib/drawing/geometryCheck';
import { fnv1a_hex } from '../src/lib/fnv1a';
import {
  comb_outline_dxf,
  crossed_star_with_hole_dxf,
  perforated_plate_dxf,
  polygram_with_holes_dxf,
  slanted_teeth_plate_dxf,
  star_outline_dxf,
  star_with_holes_dxf,
  toothed_plate_dxf,
} from '../tests/fixtures/hostile/drawings';

// Whole import of a drawing of n vertices through the import worker's reader, in sheet and
// linear tasks: one outline as a star (edges overlapping widely in x) and as a comb (half its
// edges spanning the whole width), a plate with n / 4 square holes, a star polygon of n + 1
// vertices whose every edge crosses about half of the others with a circular hole at its centre
// ("crossed star"), and a comb of n / 8 upright teeth with a hole in each ("toothed plate"). n is
// 200,000 and 1,000,000; BENCH_OUTLINE_SIZES (comma-separated) overrides them, and
// BENCH_OUTLINE_ONLY (for example "star 1d") keeps the figures whose label holds it, so that one
// slow case can be run alone under a time limit.
// Run: cd ui && npx vitest run --config bench/vitest.config.ts bench/drawingOutline.bench.test.ts

const SIZES = (process.env.BENCH_OUTLINE_SIZES ?? '200000,1000000').split(',').map(Number);

const vertices = (g: Geometry) => g.outer.length + g.holes.reduce((sum, hole) => sum + hole.length, 0);

const ONLY = process.env.BENCH_OUTLINE_ONLY;

/**
 * Each item's status, vertex count and issue codes; past a few items, how many items share each
 * status and codes, and a hash of every item's figures and geometry hash, so that two runs can be
 * seen to give the same verdicts.
 */
function items_outcome(report: DrawingImportReport): string {
  const figures = report.items.map((i) => [i.status, vertices(i.collisionGeometryMm), i.issues.map((x) => x.code)] as const);
  if (figures.length <= 3) return JSON.stringify(figures);
  const kinds = new Map<string, number>();
  for (const [status, , codes] of figures) {
    const key = JSON.stringify([status, codes]);
    kinds.set(key, (kinds.get(key) ?? 0) + 1);
  }
  const all = JSON.stringify(report.items.map((i, k) => [figures[k], i.geometryHash]));
  return `${figures.length} items, first ${JSON.stringify(figures[0])}; ${[...kinds].map(([key, n]) => `${n} × ${key}`).join(', ')}; verdicts ${fnv1a_hex(all)}`;
}

const wanted = (label: string, kind: string) => !ONLY || `${label} ${kind}`.includes(ONLY);

function measure(label: string, text: string, kind: '1d' | '2d'): ImportAnswer | null {
  if (!wanted(label, kind)) return null;
  const bytes = new TextEncoder().encode(text);
  const cpuBefore = process.cpuUsage();
  const started = performance.now();
  const answer: ImportAnswer & { linearReport?: unknown } = import_file({ name: 'outline.dxf', bytes, kind, unit: 'mm', section: 'parts' }, drawing_readers);
  const elapsed = performance.now() - started;
  const cpu = process.cpuUsage(cpuBefore);
  const outcome =
    'error' in answer
      ? answer.error
      : 'report' in answer
        ? items_outcome(answer.report as DrawingImportReport)
        : JSON.stringify((answer.linearReport as LinearDrawingReport).items.map((i) => [i.basis, i.lengthMm, i.unsupported]));
  console.log(`${label} (${kind}, ${(bytes.length / 1e6).toFixed(1)} MB): ${(elapsed / 1000).toFixed(2)} s (CPU ${((cpu.user + cpu.system) / 1e6).toFixed(2)} s); ${outcome}`);
  return answer;
}

/** The geometry check alone on the first item of an import's answer. */
function measure_check(label: string, answer: ImportAnswer | null): void {
  if (!answer || !('report' in answer)) return;
  const item = (answer.report as DrawingImportReport).items[0];
  if (!item) return;
  const started = performance.now();
  const issues = check_geometry(item.collisionGeometryMm);
  const elapsed = performance.now() - started;
  console.log(`${label}, geometry check alone: ${(elapsed / 1000).toFixed(2)} s; ${JSON.stringify(issues.map((i) => i.code))}`);
}

test('long outline import figures', () => {
  for (const n of SIZES) {
    const star = star_outline_dxf(n);
    measure(`star of ${n.toLocaleString('en-US')} vertices`, star, '2d');
    measure(`star of ${n.toLocaleString('en-US')} vertices`, star, '1d');
    const comb = comb_outline_dxf(n);
    measure(`comb of ${n.toLocaleString('en-US')} vertices`, comb, '2d');
    measure(`comb of ${n.toLocaleString('en-US')} vertices`, comb, '1d');
    const plate = perforated_plate_dxf(n / 4);
    measure(`plate of ${(n / 4).toLocaleString('en-US')} square holes`, plate, '2d');
    const crossed = crossed_star_with_hole_dxf(n + 1);
    measure(`crossed star of ${(n + 1).toLocaleString('en-US')} vertices with a hole`, crossed, '2d');
    measure(`toothed plate of ${(n / 8).toLocaleString('en-US')} teeth with a hole each`, toothed_plate_dxf(n / 8), '2d');
  }
});

// Outlines with many holes: a simple comb whose long teeth lean at 45° (the box of every edge
// overlaps most others) with small holes in its teeth, and a star polygon {n / ((n - 1) / 2)}
// whose every edge runs by its centre, grouped against a grid of small square holes, beside a
// simple star with the same holes; each also without holes, the time to compare with.
// BENCH_OUTLINE_SIZES and BENCH_OUTLINE_ONLY apply as above;
// the polygram of 100,001 vertices with 256,000 holes and its simple star are always among them.
test('outlines with many holes figures', () => {
  const count = (k: number) => k.toLocaleString('en-US');
  for (const n of SIZES) {
    for (const holes of [0, 100, 1000]) {
      const label = `slanted teeth plate of ${count(n + 2)} vertices with ${count(holes)} holes`;
      if (!wanted(label, '2d')) continue;
      measure_check(label, measure(label, slanted_teeth_plate_dxf(n + 2, holes), '2d'));
    }
    for (const holes of [0, 1000, 4000]) {
      const label = `polygram of ${count(n + 1)} vertices with ${count(holes)} holes`;
      if (wanted(label, '2d')) measure(label, polygram_with_holes_dxf(n + 1, holes), '2d');
    }
  }
  const holes = 256_000;
  const polygram = `polygram of ${count(100_001)} vertices with ${count(holes)} holes`;
  if (wanted(polygram, '2d')) measure(polygram, polygram_with_holes_dxf(100_001, holes), '2d');
  const star = `simple star of ${count(100_001)} vertices with ${count(holes)} holes`;
  if (wanted(star, '2d')) measure(star, star_with_holes_dxf(100_001, holes), '2d');
});
