import type { Point } from './types';

export const MAX_ARC_SEGMENTS = 4096;

/**
 * Segments for a sweep (radians) of radius r so that the chord error stays within the tolerance,
 * at most `maximum`.
 */
export function arc_segment_count(
  radius: number,
  sweep: number,
  tolerance: number,
  minimum: number,
  maximum = MAX_ARC_SEGMENTS,
): number {
  const r = Math.abs(radius);
  const t = Math.max(1e-9, Math.min(tolerance, r));
  const step = r <= t ? Math.PI / 2 : 2 * Math.acos(1 - t / r);
  const raw = Math.ceil(Math.abs(sweep) / Math.max(step, 1e-4));
  if (!Number.isFinite(raw)) return minimum;
  return Math.min(maximum, Math.max(minimum, raw));
}

/** Sweep in degrees from start to end angle, counter-clockwise, in (0, 360]. */
export function ccw_sweep_degrees(startDeg: number, endDeg: number): number {
  let sweep = endDeg - startDeg;
  if (sweep <= 0) {
    sweep %= 360;
    if (sweep <= 0) sweep += 360;
  }
  return sweep;
}

/** Points of an arc including both ends (angles in degrees, counter-clockwise), at most `maxSegments` segments. */
export function arc_points(
  cx: number,
  cy: number,
  radius: number,
  startDeg: number,
  endDeg: number,
  tolerance: number,
  maxSegments = MAX_ARC_SEGMENTS,
): Point[] {
  const sweepDeg = ccw_sweep_degrees(startDeg, endDeg);
  if (!Number.isFinite(sweepDeg) || !Number.isFinite(startDeg)) return [];
  const sweep = (sweepDeg * Math.PI) / 180;
  const start = (startDeg * Math.PI) / 180;
  const segments = arc_segment_count(radius, sweep, tolerance, 4, maxSegments);
  const points: Point[] = [];
  for (let k = 0; k <= segments; k += 1) {
    const angle = start + (sweep * k) / segments;
    points.push({ x: cx + radius * Math.cos(angle), y: cy + radius * Math.sin(angle) });
  }
  return points;
}

/** A full circle as a contour (the repeated closing point dropped), of at most `maxSegments` points. */
export function circle_points(cx: number, cy: number, radius: number, tolerance: number, maxSegments = MAX_ARC_SEGMENTS): Point[] {
  const points = arc_points(cx, cy, radius, 0, 360, tolerance, maxSegments);
  points.pop();
  return points;
}

export interface BulgeVertex {
  x: number;
  y: number;
  bulge: number;
}

/**
 * A vertex list with bulges as plain points: every edge (the closing edge too when `closed`)
 * whose start vertex bulges becomes an arc. `budget` limits the points produced.
 */
export function expand_bulges(
  vertices: BulgeVertex[],
  closed: boolean,
  tolerance: number,
  budget: { points: number },
): Point[] | null {
  const points: Point[] = [];
  const n = vertices.length;
  const edges = closed ? n : n - 1;
  for (let i = 0; i < n; i += 1) {
    const a = vertices[i] as BulgeVertex;
    points.push({ x: a.x, y: a.y });
    if (i >= edges) continue;
    const b = vertices[(i + 1) % n] as BulgeVertex;
    const bulge = a.bulge;
    if (!(Math.abs(bulge) > 1e-6)) continue;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const chord = Math.hypot(dx, dy);
    if (!(chord > 0) || !Number.isFinite(chord)) continue;
    const sweep = 4 * Math.atan(bulge);
    const offset = (chord * (1 - bulge * bulge)) / (4 * bulge);
    // Left normal of the chord, unit length.
    const nx = -dy / chord;
    const ny = dx / chord;
    const cx = (a.x + b.x) / 2 + nx * offset;
    const cy = (a.y + b.y) / 2 + ny * offset;
    const radius = Math.hypot(a.x - cx, a.y - cy);
    const segments = arc_segment_count(radius, sweep, tolerance, 3);
    budget.points -= segments;
    if (budget.points < 0) return null;
    const start = Math.atan2(a.y - cy, a.x - cx);
    for (let k = 1; k < segments; k += 1) {
      const angle = start + (sweep * k) / segments;
      points.push({ x: cx + radius * Math.cos(angle), y: cy + radius * Math.sin(angle) });
    }
  }
  budget.points -= n;
  if (budget.points < 0) return null;
  return points;
}
