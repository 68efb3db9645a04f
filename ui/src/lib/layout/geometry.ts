// The geometric tests of a sheet layout, answering exactly as the nesting solver's own
// conflict and containment tests do, so a layout the solver accepted never shows a fault here.
// One tolerance throughout, in length units or squared / cross-product units where such a
// value is compared.

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export type Ring = readonly Point[];

export interface SheetOutline {
  outer: Ring;
  holes: readonly Ring[];
}

export const EPS = 1e-7;

// Widening used only to decide which edge pairs can matter at all. It is far above EPS and
// above the rounding error of the tests, so skipping a pair whose boxes lie farther apart than
// this never changes an answer.
const PREFILTER_SLACK = 1e-4;
// Rings with more points than this take the pre-filtered edge loops.
const SMALL_RING = 16;

function cross(ux: number, uy: number, vx: number, vy: number): number {
  return ux * vy - uy * vx;
}

function non_negative(value: number): number {
  return value > 0 ? value : 0;
}

// std::min / std::max semantics: a NaN on the right is ignored, one on the left kept.
function min2(a: number, b: number): number {
  return b < a ? b : a;
}

function max2(a: number, b: number): number {
  return a < b ? b : a;
}

function in_box_eps(p: Point, a: Point, b: Point): boolean {
  return (
    min2(a.x, b.x) - EPS <= p.x &&
    p.x <= max2(a.x, b.x) + EPS &&
    min2(a.y, b.y) - EPS <= p.y &&
    p.y <= max2(a.y, b.y) + EPS
  );
}

function proper_crossing(a: Point, b: Point, c: Point, d: Point): boolean {
  const d1 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
  const d2 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
  const d3 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
  const d4 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
  return ((d1 > EPS && d2 < -EPS) || (d1 < -EPS && d2 > EPS)) && ((d3 > EPS && d4 < -EPS) || (d3 < -EPS && d4 > EPS));
}

function point_segment_distance_squared(p: Point, s: Point, e: Point): number {
  const ex = e.x - s.x;
  const ey = e.y - s.y;
  const len2 = ex * ex + ey * ey;
  if (len2 <= EPS) {
    const dx = p.x - s.x;
    const dy = p.y - s.y;
    return dx * dx + dy * dy;
  }
  let t = ((p.x - s.x) * ex + (p.y - s.y) * ey) / len2;
  t = max2(t, 0);
  t = min2(t, 1);
  const dx = p.x - (s.x + t * ex);
  const dy = p.y - (s.y + t * ey);
  return dx * dx + dy * dy;
}

/** The segments cross, or an end of one lies on the other (touching counts). */
export function segments_intersect(a: Point, b: Point, c: Point, d: Point): boolean {
  const d1 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
  const d2 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
  const d3 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
  const d4 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
  if (((d1 > EPS && d2 < -EPS) || (d1 < -EPS && d2 > EPS)) && ((d3 > EPS && d4 < -EPS) || (d3 < -EPS && d4 > EPS))) {
    return true;
  }
  return (
    (Math.abs(d1) <= EPS && in_box_eps(c, a, b)) ||
    (Math.abs(d2) <= EPS && in_box_eps(d, a, b)) ||
    (Math.abs(d3) <= EPS && in_box_eps(a, c, d)) ||
    (Math.abs(d4) <= EPS && in_box_eps(b, c, d))
  );
}

export function segment_distance_squared(a: Point, b: Point, c: Point, d: Point): number {
  if (segments_intersect(a, b, c, d)) return 0;
  let best = point_segment_distance_squared(a, c, d);
  best = min2(best, point_segment_distance_squared(b, c, d));
  best = min2(best, point_segment_distance_squared(c, a, b));
  best = min2(best, point_segment_distance_squared(d, a, b));
  return best;
}

/** Inside or on the boundary (even-odd rule). */
export function point_in_polygon(ring: Ring, x: number, y: number): boolean {
  const n = ring.length;
  if (n === 0) return false;
  const p = { x, y };
  let inside = false;
  for (let i = 0; i < n; i += 1) {
    const a = ring[i]!;
    const b = ring[i === 0 ? n - 1 : i - 1]!;
    if (Math.abs((p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y)) <= EPS && in_box_eps(p, a, b)) return true;
    if (p.y < a.y !== p.y < b.y && Math.abs(b.y - a.y) > EPS && p.x < a.x + ((p.y - a.y) * (b.x - a.x)) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

export function ring_area(ring: Ring): number {
  const n = ring.length;
  if (n < 3) return 0;
  let sum = 0;
  for (let i = 0; i < n; i += 1) {
    const p = ring[i]!;
    const q = ring[(i + 1) % n]!;
    sum += cross(p.x, p.y, q.x, q.y);
  }
  return Math.abs(0.5 * sum);
}

/** The outline of a plain width × height rectangle from the origin, without holes. */
export function rectangle_outline(width: number, height: number): { outer: Point[]; holes: Point[][] } {
  return {
    outer: [
      { x: 0, y: 0 },
      { x: width, y: 0 },
      { x: width, y: height },
      { x: 0, y: height },
    ],
    holes: [],
  };
}

/** The exact box of a ring's points (all zero for an empty ring). */
export function ring_bounds(ring: Ring): Box {
  if (ring.length === 0) return { minX: 0, minY: 0, maxX: 0, maxY: 0 };
  const first = ring[0]!;
  const box = { minX: first.x, minY: first.y, maxX: first.x, maxY: first.y };
  for (const p of ring) {
    box.minX = min2(box.minX, p.x);
    box.minY = min2(box.minY, p.y);
    box.maxX = max2(box.maxX, p.x);
    box.maxY = max2(box.maxY, p.y);
  }
  return box;
}

/** The box of the coordinates that are numbers. */
export function ring_bounds_skipping_nan(ring: Ring): Box {
  const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const p of ring) {
    if (!Number.isNaN(p.x)) {
      box.minX = min2(box.minX, p.x);
      box.maxX = max2(box.maxX, p.x);
    }
    if (!Number.isNaN(p.y)) {
      box.minY = min2(box.minY, p.y);
      box.maxY = max2(box.maxY, p.y);
    }
  }
  return box;
}

// ---- edge pre-filtering ----------------------------------------------------------------

interface EdgeBox extends Box {
  index: number;
}

function edge_box(ring: Ring, i: number): EdgeBox {
  const a = ring[i]!;
  const b = ring[(i + 1) % ring.length]!;
  return { minX: min2(a.x, b.x), minY: min2(a.y, b.y), maxX: max2(a.x, b.x), maxY: max2(a.y, b.y), index: i };
}

// True unless the box lies clearly apart from the window; a NaN counts as near, so it is never skipped.
function near_window(e: Box, w: Box, widen: number): boolean {
  return !(e.maxX < w.minX - widen || e.minX > w.maxX + widen || e.maxY < w.minY - widen || e.minY > w.maxY + widen);
}

/** The two edges' boxes lie farther apart than `reach`; a NaN never counts as apart. */
function edge_boxes_apart(a: Point, b: Point, c: Point, d: Point, reach: number): boolean {
  return (
      min2(c.x, d.x) > max2(a.x, b.x) + reach ||
      min2(a.x, b.x) > max2(c.x, d.x) + reach ||
      min2(c.y, d.y) > max2(a.y, b.y) + reach ||
      min2(a.y, b.y) > max2(c.y, d.y) + reach
  );
}

function edges_conflict(a: Point, b: Point, c: Point, d: Point, g: number): boolean {
  // Edges whose boxes lie farther apart than the gap can neither meet nor come within it.
  if (edge_boxes_apart(a, b, c, d, g + PREFILTER_SLACK)) return false;
  if (segments_intersect(a, b, c, d)) return true;
  return g > 0 && g * g - EPS > segment_distance_squared(a, b, c, d);
}

function edge_pairs_conflict_small(a: Ring, b: Ring, g: number): boolean {
  const na = a.length;
  const nb = b.length;
  for (let i = 0; i < na; i += 1) {
    const p = a[i]!;
    const q = a[(i + 1) % na]!;
    for (let k = 0; k < nb; k += 1) {
      if (edges_conflict(p, q, b[k]!, b[(k + 1) % nb]!, g)) return true;
    }
  }
  return false;
}

// Only edges near the other ring's box can meet it: keep those on both sides, then test the
// pairs whose edge boxes come within reach of each other.
function edge_pairs_conflict_large(a: Ring, b: Ring, g: number): boolean {
  const boxA = ring_bounds_skipping_nan(a);
  const boxB = ring_bounds_skipping_nan(b);
  const widen = g + PREFILTER_SLACK;
  const nearA: EdgeBox[] = [];
  for (let i = 0; i < a.length; i += 1) {
    const e = edge_box(a, i);
    if (near_window(e, boxB, widen)) nearA.push(e);
  }
  if (nearA.length === 0) return false;
  const nearB: EdgeBox[] = [];
  for (let k = 0; k < b.length; k += 1) {
    const e = edge_box(b, k);
    if (near_window(e, boxA, widen)) nearB.push(e);
  }
  for (const ea of nearA) {
    const p = a[ea.index]!;
    const q = a[(ea.index + 1) % a.length]!;
    for (const eb of nearB) {
      if (!near_window(ea, eb, widen)) continue;
      if (edges_conflict(p, q, b[eb.index]!, b[(eb.index + 1) % b.length]!, g)) return true;
    }
  }
  return false;
}

function non_adjacent_edges_cross_small(ring: Ring): boolean {
  const n = ring.length;
  for (let i = 0; i < n; i += 1) {
    for (let k = i + 2; k < n; k += 1) {
      if (i === 0 && k === n - 1) continue;
      if (segments_intersect(ring[i]!, ring[i + 1]!, ring[k]!, ring[(k + 1) % n]!)) return true;
    }
  }
  return false;
}

// Sweep over the edges sorted by their left end: only edges whose x ranges meet can intersect.
function non_adjacent_edges_cross_large(ring: Ring): boolean {
  const n = ring.length;
  const edges: EdgeBox[] = new Array(n);
  for (let i = 0; i < n; i += 1) {
    const e = edge_box(ring, i);
    if (Number.isNaN(e.minX) || Number.isNaN(e.maxX) || Number.isNaN(e.minY) || Number.isNaN(e.maxY)) {
      return non_adjacent_edges_cross_small(ring);
    }
    edges[i] = e;
  }
  edges.sort((l, r) => (l.minX < r.minX ? -1 : l.minX > r.minX ? 1 : l.index - r.index));
  for (let s = 0; s < n; s += 1) {
    const e = edges[s]!;
    for (let t = s + 1; t < n; t += 1) {
      const f = edges[t]!;
      if (f.minX > e.maxX + PREFILTER_SLACK) break;
      if (f.minY > e.maxY + PREFILTER_SLACK || f.maxY < e.minY - PREFILTER_SLACK) continue;
      const i = Math.min(e.index, f.index);
      const k = Math.max(e.index, f.index);
      if (k === i + 1 || (i === 0 && k === n - 1)) continue;
      if (segments_intersect(ring[i]!, ring[i + 1]!, ring[k]!, ring[(k + 1) % n]!)) return true;
    }
  }
  return false;
}

/** At least three finite points, a positive area and no two non-adjacent edges meeting. */
export function is_valid_polygon(ring: Ring): boolean {
  const n = ring.length;
  if (n < 3) return false;
  for (const p of ring) if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return false;
  if (!(ring_area(ring) > EPS)) return false;
  return n > SMALL_RING * 2 ? !non_adjacent_edges_cross_large(ring) : !non_adjacent_edges_cross_small(ring);
}

// ---- the two layout tests ----------------------------------------------------------------

/** Boxes that lie apart, or only touch, by the gap never conflict. */
export function boxes_apart(ba: Box, bb: Box, gap: number): boolean {
  const g = non_negative(gap);
  return bb.minX + EPS >= ba.maxX + g || ba.minX + EPS >= bb.maxX + g || bb.minY + EPS >= ba.maxY + g || ba.minY + EPS >= bb.maxY + g;
}

/**
 * Two outlines overlap or come closer than the gap. Boxes that only touch never conflict;
 * otherwise a first point inside (or on) the other, or an edge pair that meets or comes
 * within the gap, is a conflict. Holes take no part. `ba` and `bb` are the rings' exact boxes.
 */
export function polygons_conflict(a: Ring, ba: Box, b: Ring, bb: Box, gap: number): boolean {
  const g = non_negative(gap);
  if (boxes_apart(ba, bb, g)) return false;
  // An outline without points cannot be tested; its box standing in the way counts as a conflict.
  if (a.length === 0 || b.length === 0) return true;
  if (point_in_polygon(b, a[0]!.x, a[0]!.y) || point_in_polygon(a, b[0]!.x, b[0]!.y)) return true;
  if (a.length > SMALL_RING || b.length > SMALL_RING) return edge_pairs_conflict_large(a, b, g);
  return edge_pairs_conflict_small(a, b, g);
}

/** A sheet outline with what never changes worked out once, for testing many outlines against it. */
export class PreparedSheet {
  private readonly outerBox: Box;
  private readonly holeBoxes: Box[];
  private readonly usable: boolean;

  constructor(private readonly sheet: SheetOutline) {
    this.outerBox = ring_bounds_skipping_nan(sheet.outer);
    this.holeBoxes = sheet.holes.map(ring_bounds);
    this.usable = is_valid_polygon(sheet.outer) && sheet.holes.every(is_valid_polygon);
  }

  /**
   * The outline lies inside the sheet's outer contour (touching it is fine), keeps the margin
   * from its edges and from every void, and is itself a valid polygon.
   */
  contains(p: Ring, bp: Box, margin: number): boolean {
    if (!this.usable) return false;
    const outerBox = this.outerBox;
    if (!(bp.minX >= outerBox.minX - EPS && bp.minY >= outerBox.minY - EPS && bp.maxX <= outerBox.maxX + EPS && bp.maxY <= outerBox.maxY + EPS)) {
      return false;
    }
    if (p.length < 3) return false;
    const m = non_negative(margin);
    const { outer, holes } = this.sheet;
    for (let h = 0; h < holes.length; h += 1) {
      if (polygons_conflict(p, bp, holes[h]!, this.holeBoxes[h]!, m)) return false;
    }
    for (const q of p) if (!point_in_polygon(outer, q.x, q.y)) return false;
    const n = p.length;
    const no = outer.length;
    // Outer edges far from the outline can neither cross it nor come within the margin.
    let edges: number[] | null = null;
    if (no > SMALL_RING) {
      const window = ring_bounds_skipping_nan(p);
      edges = [];
      for (let k = 0; k < no; k += 1) if (near_window(edge_box(outer, k), window, m + PREFILTER_SLACK)) edges.push(k);
    }
    const reach = m + PREFILTER_SLACK;
    const edge_ok = (a: Point, b: Point, k: number) => {
      const c = outer[k]!;
      const d = outer[(k + 1) % no]!;
      // Edges whose boxes lie farther apart than the margin can neither cross nor come within it.
      if (edge_boxes_apart(a, b, c, d, reach)) return true;
      if (proper_crossing(a, b, c, d)) return false;
      return !(m > 0) || m * m - EPS <= segment_distance_squared(a, b, c, d);
    };
    for (let i = 0; i < n; i += 1) {
      const a = p[i]!;
      const b = p[(i + 1) % n]!;
      if (!point_in_polygon(outer, (a.x + b.x) / 2, (a.y + b.y) / 2)) return false;
      if (edges) {
        for (const k of edges) if (!edge_ok(a, b, k)) return false;
      } else {
        for (let k = 0; k < no; k += 1) if (!edge_ok(a, b, k)) return false;
      }
    }
    return is_valid_polygon(p);
  }
}
