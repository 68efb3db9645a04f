import { test } from 'vitest';
import { drawing_readers } from '../src/lib/drawing/dispatch';
import { import_file, type ImportAnswer } from '../src/lib/import/dispatch';

// Figures for the import worker's drawing path: elapsed time and memory for large drawings.

function dxf(entities: string[]): string {
  return ['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', '4', '0', 'ENDSEC',
    '0', 'SECTION', '2', 'ENTITIES', ...entities, '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
}

/** 100,000 LINE entities: 25,000 squares of four lines each in a grid. */
function hundred_thousand_lines(): string {
  const out: string[] = [];
  for (let k = 0; k < 25000; k += 1) {
    const x = (k % 250) * 30;
    const y = Math.floor(k / 250) * 30;
    const c = [[x, y], [x + 20, y], [x + 20, y + 20], [x, y + 20]];
    for (let i = 0; i < 4; i += 1) {
      const a = c[i]!;
      const b = c[(i + 1) % 4]!;
      out.push('0', 'LINE', '8', 'CUT', '10', String(a[0]), '20', String(a[1]), '11', String(b[0]), '21', String(b[1]));
    }
  }
  return dxf(out);
}

/** One closed LWPOLYLINE of 50,000 vertices: a wavy ring. */
function fifty_thousand_vertices(): string {
  const out = ['0', 'LWPOLYLINE', '8', 'CUT', '90', '50000', '70', '1'];
  for (let i = 0; i < 50000; i += 1) {
    const angle = (2 * Math.PI * i) / 50000;
    const r = 1000 + 5 * Math.sin(angle * 400);
    out.push('10', (r * Math.cos(angle)).toFixed(4), '20', (r * Math.sin(angle)).toFixed(4));
  }
  return dxf(out);
}

function measure(label: string, text: string, kind: '1d' | '2d'): void {
  const size = Buffer.byteLength(text, 'utf8');
  (globalThis as { gc?: () => void }).gc?.();
  const heapBefore = process.memoryUsage().heapUsed;
  const started = performance.now();
  const bytes = new TextEncoder().encode(text);
  const answer = import_file({ name: 'bench.dxf', bytes, kind, unit: 'mm', section: 'parts' }, drawing_readers) as ImportAnswer &
    Record<string, any>;
  const elapsed = performance.now() - started;
  const heapAfter = process.memoryUsage().heapUsed;
  const peakRss = process.resourceUsage().maxRSS / 1024;
  const summary =
    'report' in answer
      ? `${answer.report.items.length} items, ${answer.report.statistics.vertexCount} vertices`
      : 'linearReport' in answer
        ? `${answer.linearReport.items.length} members, ${answer.linearReport.preview?.paths.length ?? 0} preview paths`
        : answer.error;
  console.log(
    `${label} (${kind}, ${(size / 1e6).toFixed(1)} MB): ${elapsed.toFixed(0)} ms; ${summary}; ` +
      `heap +${((heapAfter - heapBefore) / 1e6).toFixed(0)} MB; peak RSS ${peakRss.toFixed(0)} MB`,
  );
}

test('drawing import figures', () => {
  const lines = hundred_thousand_lines();
  const polyline = fifty_thousand_vertices();
  measure('100,000 LINE entities', lines, '2d');
  measure('100,000 LINE entities', lines, '1d');
  measure('50,000-vertex polyline', polyline, '2d');
  measure('50,000-vertex polyline', polyline, '1d');
});
