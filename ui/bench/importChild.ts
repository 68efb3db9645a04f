// One import in a process of its own, so that its peak memory is its own.
// Arguments: file path, file name as the user chose it, task kind ("1d", "2d", or "none" to
// measure the process with the file read and nothing imported).
import { readFileSync } from 'node:fs';
import { drawing_readers } from '../src/lib/drawing/dispatch';
import type { DrawingImportReport } from '../src/lib/drawing/types';
import { import_file, type ImportAnswer } from '../src/lib/import/dispatch';

/** A sheet drawing's answer: its items and issues, and its size as the JSON text of the whole answer. */
function drawing_summary(answer: ImportAnswer, report: DrawingImportReport): string {
  const itemIssues = report.items.reduce((sum, item) => sum + item.issues.length, 0);
  const characters = JSON.stringify(answer).length;
  return (
    `${report.items.length} items, ${report.issues.length} file issues, ${itemIssues} item issues, ` +
    `answer ${characters < 2 ** 20 ? `${(characters / 2 ** 10).toFixed(1)} Ki` : `${(characters / 2 ** 20).toFixed(2)} Mi`} characters`
  );
}

const [path, name, kind] = process.argv.slice(2) as [string, string, string];
const file = readFileSync(path);
const bytes = new Uint8Array(file.buffer, file.byteOffset, file.length);
const started = performance.now();
let summary = 'file read only';
let ms = 0;
let peakMb = 0;
if (kind !== 'none') {
  try {
    const answer = import_file({ name, bytes, kind: kind as '1d' | '2d', unit: 'mm', section: 'parts' }, drawing_readers);
    ms = performance.now() - started;
    peakMb = process.resourceUsage().maxRSS / 1024;
    if ('error' in answer) summary = answer.error;
    else if ('report' in answer) summary = drawing_summary(answer, answer.report as DrawingImportReport);
    else summary = `${answer.rows.length} rows, ${answer.warnings.length} warnings`;
  } catch (error) {
    summary = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  }
}
// Time and peak memory are the import's own: measuring the answer's size comes after them.
ms ||= performance.now() - started;
peakMb ||= process.resourceUsage().maxRSS / 1024;
console.log(JSON.stringify({ ms, peakMb, summary }));
