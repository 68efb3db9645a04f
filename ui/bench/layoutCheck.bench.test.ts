import { test } from 'vitest';
import { validate_layout } from '../src/lib/layout/layoutCheck';
import { plain_validate_layout } from '../tests/helpers/plainLayoutCheck';
import { random_layout } from '../tests/helpers/randomLayouts';

// Figures for the layout check the placement editor runs on every drag frame (goal: under
// 16 ms at 150 placements of 64 edges), and whether it answers like the plain all-pairs check.

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

test('validate_layout timing', () => {
  const lines: string[] = ['placements  edges  median ms  max ms  plain ms  same as plain'];
  for (const count of [50, 150, 300]) {
    for (const edges of [16, 64, 256]) {
      const result = random_layout(count, edges, count * 31 + edges);
      const times: number[] = [];
      let answer = validate_layout(result, 3, 5);
      for (let run = 0; run < 25; run += 1) {
        const started = performance.now();
        answer = validate_layout(result, 3, 5);
        times.push(performance.now() - started);
      }
      const plainStarted = performance.now();
      const plain = plain_validate_layout(result, 3, 5);
      const plainMs = performance.now() - plainStarted;
      const same = JSON.stringify(plain.errors) === JSON.stringify(answer.errors);
      lines.push(
        `${String(count).padStart(10)}  ${String(edges).padStart(5)}  ${median(times).toFixed(2).padStart(9)}  ${Math.max(...times).toFixed(2).padStart(6)}  ${plainMs.toFixed(1).padStart(8)}  ${same ? 'yes' : 'NO'}`,
      );
    }
  }
  console.log(lines.join('\n'));
});
