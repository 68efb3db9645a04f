import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'vitest';
import { temp_dir } from '../tests/helpers/tempDirs';
import { bundle_import_child, run_import_child, type Figures } from './importChildRun';

// Figures for DSTV plates in a sheet task whose holes are many or far beyond what a plate can
// hold, beside an ordinary plate: time, the report's issues, the answer's size and the peak
// memory (RSS of a process of its own) of one import each. A plate that has not been answered
// in three minutes is stopped.

const LIMIT_MS = 180_000;

/** A rectangular AK plate of the given size whose BO block holds `holes` lines. */
function plate(width: number, height: number, holes: number, hole: (k: number) => string): string {
  const header = ['ORDER1', 'DRW1', '1', 'PM-7', 'S355', '1', 'PL12', 'B', String(width), String(height)];
  while (header.length < 24) header.push('0');
  const corners = [[0, 0], [width, 0], [width, height], [0, height], [0, 0]].map(([x, y]) => `  v ${x} ${y} 0`);
  const lines = ['ST', ...header.map((field) => `  ${field}`), 'AK', ...corners, 'BO'];
  for (let k = 0; k < holes; k += 1) lines.push(hole(k));
  lines.push('EN', '');
  return lines.join('\n');
}

function line(label: string, bytes: number, figures: Figures): string {
  const size = bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} KB` : `${(bytes / 1e6).toFixed(1)} MB`;
  return `${label} (${size}): ${(figures.ms / 1000).toFixed(2)} s, peak RSS ${figures.peakMb.toFixed(0)} MB (${figures.summary})`;
}

test('DSTV plate figures', { timeout: 3_600_000 }, async () => {
  const folder = temp_dir('trevamorix-dstv-bench');
  const child = await bundle_import_child();
  const far = () => '  v 150 100 20000000000000';
  const plates: Array<[string, string]> = [
    ['AK 300 × 200, 300,000 BO holes of 2e13 mm', plate(300, 200, 300_000, far)],
    ['AK 300 × 200, 1,000,000 BO holes of 2e13 mm', plate(300, 200, 1_000_000, far)],
    ['AK 300 × 200, 500 BO holes of 1e12 mm', plate(300, 200, 500, () => '  v 150 100 1000000000000')],
    ['AK 3000 × 2000, 500 BO holes of 22 mm in a grid', plate(3000, 2000, 500, (k) => `  v ${60 + (k % 25) * 115} ${60 + Math.floor(k / 25) * 95} 22`)],
  ];
  for (const [label, text] of plates) {
    const path = join(folder, 'plate.nc1');
    writeFileSync(path, text);
    console.log(line(label, Buffer.byteLength(text), await run_import_child(child, path, 'plate.nc1', '2d', LIMIT_MS)));
  }
});
