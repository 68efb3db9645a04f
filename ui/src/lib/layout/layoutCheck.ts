// The layout check: which placements of a sheet layout leave the usable sheet, touch a void or
// come closer to one another than the part gap. The manual placement editor runs it on every
// edit, so the pair test sweeps over boxes sorted by their left side instead of trying all pairs.
import { number_text } from '../text/numbers';
import { PreparedSheet, polygons_conflict, ring_bounds, type Box, type Point, type Ring } from './geometry';

export interface LayoutPlacement {
  partInstanceId: string;
  outer: readonly Point[];
}

export interface LayoutSheet {
  sheetInstanceId?: string;
  geometry?: { outer?: readonly Point[]; holes?: readonly (readonly Point[])[] } | null;
  placements?: readonly LayoutPlacement[];
}

export interface LayoutSolver {
  status?: string;
  invariantsValid?: boolean;
  invariantErrors?: readonly string[];
}

export interface LayoutResult {
  sheets?: readonly LayoutSheet[];
  solver?: LayoutSolver | null;
}

export interface LayoutCheckResult {
  /** Each placement's distinct messages, in the order found. */
  errorsByPlacement: Map<string, string[]>;
  errors: string[];
  valid: boolean;
}

export const OUTSIDE_MESSAGE = 'Placement is outside the usable stock boundary or intersects a stock void.';

export function gap_message(gap: number): string {
  return `Placement overlaps or violates the required ${number_text(gap)} mm part gap.`;
}

export function prepared_sheet(sheet: LayoutSheet): PreparedSheet {
  return new PreparedSheet({ outer: sheet.geometry?.outer ?? [], holes: sheet.geometry?.holes ?? [] });
}

function is_finite_box(box: Box): boolean {
  return Number.isFinite(box.minX) && Number.isFinite(box.minY) && Number.isFinite(box.maxX) && Number.isFinite(box.maxY);
}

/**
 * The pairs (i < j) of outlines that conflict under the gap, in ascending (i, j) order — the
 * order a plain loop over all pairs finds them in.
 */
export function conflicting_pairs(rings: readonly Ring[], boxes: readonly Box[], gap: number): [number, number][] {
  const g = gap > 0 ? gap : 0;
  const pairs: [number, number][] = [];
  const sorted: number[] = [];
  const wild: number[] = [];
  boxes.forEach((box, index) => (is_finite_box(box) ? sorted : wild).push(index));
  sorted.sort((a, b) => boxes[a]!.minX - boxes[b]!.minX || a - b);
  const test = (i: number, j: number) => {
    const [a, b] = i < j ? [i, j] : [j, i];
    if (polygons_conflict(rings[a]!, boxes[a]!, rings[b]!, boxes[b]!, gap)) pairs.push([a, b]);
  };
  for (let s = 0; s < sorted.length; s += 1) {
    const i = sorted[s]!;
    const reach = boxes[i]!.maxX + g;
    for (let t = s + 1; t < sorted.length; t += 1) {
      const j = sorted[t]!;
      // Every later box starts at least as far right, so it lies apart too.
      if (boxes[j]!.minX + 1e-7 >= reach) break;
      test(i, j);
    }
  }
  // Boxes that do not compare are tried against every other outline, each pair once.
  const wildSet = new Set(wild);
  for (const w of wild) {
    for (let k = 0; k < boxes.length; k += 1) {
      if (k === w || (wildSet.has(k) && k < w)) continue;
      test(w, k);
    }
  }
  pairs.sort((p, q) => p[0] - q[0] || p[1] - q[1]);
  return pairs;
}

export function validate_layout(result: LayoutResult, gap: number, margin: number): LayoutCheckResult {
  const errorsByPlacement = new Map<string, string[]>();
  const add = (id: string, message: string) => {
    const list = errorsByPlacement.get(id);
    if (!list) errorsByPlacement.set(id, [message]);
    else if (!list.includes(message)) list.push(message);
  };
  const pairMessage = gap_message(gap);
  for (const sheet of result.sheets ?? []) {
    const placements = sheet.placements ?? [];
    const rings = placements.map((placement) => placement.outer ?? []);
    const boxes = rings.map(ring_bounds);
    const prepared = prepared_sheet(sheet);
    placements.forEach((placement, index) => {
      if (!prepared.contains(rings[index]!, boxes[index]!, margin)) add(placement.partInstanceId, OUTSIDE_MESSAGE);
    });
    for (const [i, j] of conflicting_pairs(rings, boxes, gap)) {
      add(placements[i]!.partInstanceId, pairMessage);
      add(placements[j]!.partInstanceId, pairMessage);
    }
  }
  const errors: string[] = [];
  for (const [id, messages] of errorsByPlacement) for (const message of messages) errors.push(`${id}: ${message}`);
  const invariantsFailed = result.solver?.invariantsValid === false;
  if (invariantsFailed) for (const text of result.solver?.invariantErrors ?? []) errors.push(text);
  // A solver that reports failed invariants without naming them still leaves the layout invalid.
  return { errorsByPlacement, errors, valid: errors.length === 0 && !invariantsFailed };
}
