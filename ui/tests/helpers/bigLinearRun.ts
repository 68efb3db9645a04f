// A linear run at workshop scale for the document benchmarks: 5,000 bars of eight mitred and
// square cuts each, grouped by material, with a few unplaced cuts.
import { linear_context, type LinearContext } from '../../src/lib/export/context';
import type { JsonObject } from '../../src/lib/export/values';

export function big_linear_context(bars = 5000, cutsPerBar = 8): LinearContext {
  const spec = { material: 'Steel', grade: 'S235', profile: 'Flat 50 × 5 mm' };
  const plans: JsonObject[] = [];
  for (let b = 0; b < bars; b += 1) {
    const cuts: JsonObject[] = [];
    let position = 10;
    for (let c = 0; c < cutsPerBar; c += 1) {
      const length = 300 + ((b * 7 + c * 13) % 40) * 10;
      const mitred = c % 3 === 0;
      const allowance = mitred ? 4.243 : 0;
      cuts.push({
        sourceCutId: `part-${(b * cutsPerBar + c) % 700}`,
        label: `Träger ${(b * cutsPerBar + c) % 700}`,
        length,
        ...(mitred ? { miter: { leftAngleDeg: 45, rightAngleDeg: 0, profileWidth: 50, lengthBasis: 'overall' } } : {}),
        blankStart: position,
        leftKerf: allowance,
        rightKerf: 0,
        blankLength: length + allowance,
        startPosition: position + allowance,
        endPosition: position + allowance + length,
        separationKerf: 3,
        consumedLength: length + allowance + 3,
      });
      position += length + allowance + 3;
    }
    plans.push({
      stockInstanceId: `S-${b + 1}`,
      stockDefinitionId: 'S',
      stockLabel: '6 m flat',
      stockLength: 6000,
      usableLength: 5990,
      materialGroupId: 'linear-1',
      materialSpec: spec,
      miterPlanningVersion: 1,
      cuts,
      kerfLoss: 30,
      trimLoss: 10,
      waste: 6000 - position,
      wasteClass: 'reusable',
      stockCost: 45,
    });
  }
  const unplacedCuts = [{ sourceCutId: 'long', label: 'Long', length: 7000, materialSpec: spec, message: 'Too long.' }];
  const totalCuts = bars * cutsPerBar;
  const result: JsonObject = {
    materialGroups: [{ id: 'linear-1', materialSpec: spec }],
    miterPlanningVersion: 1,
    warnings: [],
    solverStatus: 'heuristic',
    summary: { stockPiecesUsed: bars, totalCuts, totalUnplacedCuts: 1, totalStockLength: bars * 6000, wastePercent: 20 },
    plans,
    unplacedCuts,
  };
  const settings = { material: 'Steel', unit: 'mm', grade: 'S235', profile: 'Flat 50 × 5 mm', job: { jobNumber: 'J-5000' }, options: { kerf: '3', trimStart: '10' } };
  return linear_context({ name: 'Big job', kind: '1d', settings }, { summary: result.summary, metadata: {}, createdAt: '2026-01-01T00:00:00+00:00' }, result);
}

/** Runs one document build and prints its time, size and memory figures. */
export function measure_document(label: string, build: () => Uint8Array): void {
  (globalThis as { gc?: () => void }).gc?.();
  const heapBefore = process.memoryUsage().heapUsed;
  const rssBefore = process.resourceUsage().maxRSS;
  const started = performance.now();
  const bytes = build();
  const elapsed = performance.now() - started;
  const heapAfter = process.memoryUsage().heapUsed;
  const rssPeak = process.resourceUsage().maxRSS;
  console.log(
    `${label}: ${elapsed.toFixed(0)} ms, ${(bytes.length / 1048576).toFixed(1)} MiB written, ` +
      `peak RSS ${(rssPeak / 1024).toFixed(0)} MiB (+${((rssPeak - rssBefore) / 1024).toFixed(0)} MiB while building), ` +
      `heap +${((heapAfter - heapBefore) / 1048576).toFixed(0)} MiB after`,
  );
}
