// The layout check written the plain way — every pair of placements, every pair of edges, no
// box pre-filter beyond the rule's own — as the reference the fast check must match exactly.
import {
  EPS,
  is_valid_polygon,
  point_in_polygon,
  ring_bounds,
  segment_distance_squared,
  segments_intersect,
  type Box,
  type Ring,
} from '../../src/lib/layout/geometry';
import { OUTSIDE_MESSAGE, gap_message, type LayoutResult } from '../../src/lib/layout/layoutCheck';

function apart(ba: Box, bb: Box, g: number): boolean {
  return bb.minX + EPS >= ba.maxX + g || ba.minX + EPS >= bb.maxX + g || bb.minY + EPS >= ba.maxY + g || ba.minY + EPS >= bb.maxY + g;
}

export function plain_conflict(a: Ring, b: Ring, gap: number): boolean {
  const g = Math.max(0, gap);
  if (apart(ring_bounds(a), ring_bounds(b), g)) return false;
  if (a.length === 0 || b.length === 0) return true;
  if (point_in_polygon(b, a[0]!.x, a[0]!.y) || point_in_polygon(a, b[0]!.x, b[0]!.y)) return true;
  for (let i = 0; i < a.length; i += 1) {
    for (let k = 0; k < b.length; k += 1) {
      const p = a[i]!;
      const q = a[(i + 1) % a.length]!;
      const c = b[k]!;
      const d = b[(k + 1) % b.length]!;
      if (segments_intersect(p, q, c, d)) return true;
      if (g > 0 && g * g - EPS > segment_distance_squared(p, q, c, d)) return true;
    }
  }
  return false;
}

function crosses_properly(a: Ring[number], b: Ring[number], c: Ring[number], d: Ring[number]): boolean {
  const o = (p: Ring[number], q: Ring[number], r: Ring[number]) => (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  const d1 = o(a, b, c);
  const d2 = o(a, b, d);
  const d3 = o(c, d, a);
  const d4 = o(c, d, b);
  return ((d1 > EPS && d2 < -EPS) || (d1 < -EPS && d2 > EPS)) && ((d3 > EPS && d4 < -EPS) || (d3 < -EPS && d4 > EPS));
}

export function plain_within(p: Ring, outer: Ring, holes: readonly Ring[], margin: number): boolean {
  if (!is_valid_polygon(p) || !is_valid_polygon(outer) || !holes.every(is_valid_polygon)) return false;
  const m = Math.max(0, margin);
  const bp = ring_bounds(p);
  const bo = ring_bounds(outer);
  if (!(bp.minX >= bo.minX - EPS && bp.minY >= bo.minY - EPS && bp.maxX <= bo.maxX + EPS && bp.maxY <= bo.maxY + EPS)) return false;
  if (holes.some((hole) => plain_conflict(p, hole, m))) return false;
  if (!p.every((q) => point_in_polygon(outer, q.x, q.y))) return false;
  for (let i = 0; i < p.length; i += 1) {
    const a = p[i]!;
    const b = p[(i + 1) % p.length]!;
    if (!point_in_polygon(outer, (a.x + b.x) / 2, (a.y + b.y) / 2)) return false;
    for (let k = 0; k < outer.length; k += 1) {
      const c = outer[k]!;
      const d = outer[(k + 1) % outer.length]!;
      if (crosses_properly(a, b, c, d)) return false;
      if (m > 0 && m * m - EPS > segment_distance_squared(a, b, c, d)) return false;
    }
  }
  return true;
}

export function plain_validate_layout(result: LayoutResult, gap: number, margin: number): { errors: string[]; valid: boolean } {
  const byPlacement = new Map<string, string[]>();
  const add = (id: string, message: string) => {
    const list = byPlacement.get(id) ?? [];
    if (!list.includes(message)) list.push(message);
    byPlacement.set(id, list);
  };
  for (const sheet of result.sheets ?? []) {
    const placements = sheet.placements ?? [];
    const outer = sheet.geometry?.outer ?? [];
    const holes = sheet.geometry?.holes ?? [];
    for (const placement of placements) if (!plain_within(placement.outer, outer, holes, margin)) add(placement.partInstanceId, OUTSIDE_MESSAGE);
    for (let i = 0; i < placements.length; i += 1) {
      for (let j = i + 1; j < placements.length; j += 1) {
        if (plain_conflict(placements[i]!.outer, placements[j]!.outer, gap)) {
          add(placements[i]!.partInstanceId, gap_message(gap));
          add(placements[j]!.partInstanceId, gap_message(gap));
        }
      }
    }
  }
  const errors: string[] = [];
  for (const [id, messages] of byPlacement) for (const message of messages) errors.push(`${id}: ${message}`);
  return { errors, valid: errors.length === 0 };
}
