// One list import in a process of its own, so that its peak memory is its own.
// Arguments: file path, file name as the user chose it, task kind ("1d", "2d", or "none" to
// measure the process with the file read and nothing imported).
import { readFileSync } from 'node:fs';
import { drawing_readers } from '../src/lib/drawing/dispatch';
import { import_file } from '../src/lib/import/dispatch';

const [path, name, kind] = process.argv.slice(2) as [string, string, string];
const file = readFileSync(path);
const bytes = new Uint8Array(file.buffer, file.byteOffset, file.length);
const started = performance.now();
let summary = 'file read only';
if (kind !== 'none') {
  try {
    const answer = import_file({ name, bytes, kind: kind as '1d' | '2d', unit: 'mm', section: 'parts' }, drawing_readers);
    summary = 'error' in answer ? answer.error : `${answer.rows.length} rows, ${answer.warnings.length} warnings`;
  } catch (error) {
    summary = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  }
}
const ms = performance.now() - started;
console.log(JSON.stringify({ ms, peakMb: process.resourceUsage().maxRSS / 1024, summary }));
