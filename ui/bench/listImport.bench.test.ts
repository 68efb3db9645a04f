import { execFileSync } from 'node:child_process';
import { mkdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'vitest';
import { bundle_import_child, run_import_child as run_child, type Figures } from './importChildRun';

// Figures for the import worker's list path: time and peak memory (RSS of a process of its own)
// for a 100,000 × 6 workbook made by openpyxl, set against openpyxl reading the same file; a
// workbook whose worksheet inflates to 120 MiB; a 100 MB CSV; and three small hostile files: a
// workbook nesting two million elements, one listing 700,000 sheets, a CSV of one 60 MiB cell.
// The files are made once by import_files.py into $TREVAMORIX_BENCH_FILES (default: a folder
// in the temporary directory) and kept there for the next run.

const HERE = __dirname;
const SCRIPT = join(HERE, 'import_files.py');
const FILES = process.env.TREVAMORIX_BENCH_FILES ?? join(tmpdir(), 'trevamorix-list-import-bench');

function line(label: string, figures: Figures): string {
  const detail = figures.summary ?? `${figures.cells} cells`;
  return `${label}: ${(figures.ms / 1000).toFixed(2)} s, peak RSS ${figures.peakMb.toFixed(0)} MB (${detail})`;
}

test('list import figures', { timeout: 3_600_000 }, async () => {
  mkdirSync(FILES, { recursive: true });
  execFileSync('/usr/bin/python3', [SCRIPT, 'make', FILES], { stdio: 'inherit' });
  const child = await bundle_import_child();
  const workbook = join(FILES, 'parts-100k.xlsx');
  const compact = join(FILES, 'compact-120mib.xlsx');
  const csv = join(FILES, 'parts-100mb.csv');

  const report = (label: string, figures: Figures) => console.log(line(label, figures));
  const size = (path: string) => {
    const bytes = statSync(path).size;
    return bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} KB` : `${(bytes / 1e6).toFixed(1)} MB`;
  };
  report(`process with the ${size(workbook)} workbook read, nothing imported`, await run_child(child, workbook, 'parts.xlsx', 'none'));
  report(`100,000 × 6 workbook (${size(workbook)}), linear task`, await run_child(child, workbook, 'parts.xlsx', '1d'));
  const openpyxl = JSON.parse(execFileSync('/usr/bin/python3', [SCRIPT, 'openpyxl', workbook], { encoding: 'utf8' })) as Record<
    string,
    Figures
  >;
  report('openpyxl load_workbook, same workbook, all values read', openpyxl.normal!);
  report('openpyxl load_workbook(read_only=True), same workbook', openpyxl.read_only!);
  report(`${size(compact)} workbook whose worksheet inflates to 120 MiB, linear task`, await run_child(child, compact, 'compact.xlsx', '1d'));
  report(`process with the ${size(csv)} CSV read, nothing imported`, await run_child(child, csv, 'parts.csv', 'none'));
  report(`${size(csv)} CSV, linear task`, await run_child(child, csv, 'parts.csv', '1d'));
  const deep = join(FILES, 'deep-14k.xlsx');
  const sheets = join(FILES, 'sheets-700k.xlsx');
  const cell = join(FILES, 'one-cell-60mib.csv');
  report(`${size(deep)} workbook nesting 2,000,000 elements, linear task`, await run_child(child, deep, 'deep.xlsx', '1d'));
  report(`${size(sheets)} workbook listing 700,000 sheets, linear task`, await run_child(child, sheets, 'sheets.xlsx', '1d'));
  report(`${size(cell)} one-line CSV of one 60 MiB cell, linear task`, await run_child(child, cell, 'cell.csv', '1d'));
});
