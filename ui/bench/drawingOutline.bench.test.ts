import { test } from 'vitest';
import { drawing_readers } from '../src/lib/drawing/dispatch';
import { import_file, type ImportAnswer } from '../src/lib/import/dispatch';
import type { DrawingImportReport, Geometry, LinearDrawingReport } from '../src/lib/drawing/types';
import { comb_outline_dxf, crossed_star_with_hole_dxf, perforated_plate_dxf, star_outline_dxf, toothed_plate_dxf } from '../tests/fixtures/hostile/drawings';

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

function measure(label: string, text: string, kind: '1d' | '2d'): void {
  if (ONLY && !`${label} ${kind}`.includes(ONLY)) return;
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
        ? JSON.stringify((answer.report as DrawingImportReport).items.map((i) => [i.status, vertices(i.collisionGeometryMm), i.issues.map((x) => x.code)]))
        : JSON.stringify((answer.linearReport as LinearDrawingReport).items.map((i) => [i.basis, i.lengthMm, i.unsupported]));
  console.log(`${label} (${kind}, ${(bytes.length / 1e6).toFixed(1)} MB): ${(elapsed / 1000).toFixed(2)} s (CPU ${((cpu.user + cpu.system) / 1e6).toFixed(2)} s); ${outcome}`);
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
