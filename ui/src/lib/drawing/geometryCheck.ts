import { orient2d } from 'robust-predicates';
import { fnv1a_hex } from '../fnv1a';
import { BoxTree, edges_near_boxes, points_in_contour } from './contourIndex';
import { contour_box, point_in_contour, shoelace, type Box } from './contours';
import { sweep_edges_meet, type EdgeList, type EdgePairTest } from './edgeSweep';
import type { Contour, Geometry, ImportIssue, Point } from './types';

const EPS = 1e-7;

function orientation(ax: number, ay: number, bx: number, by: number, cx: number, cy: number): number {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

function on_segment(ax: number, ay: number, bx: number, by: number, px: number, py: number): boolean {
  return (
    Math.abs(orientation(ax, ay, bx, by, px, py)) <= EPS &&
    px >= Math.min(ax, bx) - EPS &&
    px <= Math.max(ax, bx) + EPS &&
    py >= Math.min(ay, by) - EPS &&
    py <= Math.max(ay, by) + EPS
  );
}

/** Two edges meet when they cross or an end point of one lies on the other. */
function edges_meet_at(
  ax: number, ay: number, bx: number, by: number,
  cx: number, cy: number, dx: number, dy: number,
): boolean {
  const crosses =
    orientation(ax, ay, bx, by, cx, cy) > 0 !== orientation(ax, ay, bx, by, dx, dy) > 0 &&
    orientation(cx, cy, dx, dy, ax, ay) > 0 !== orientation(cx, cy, dx, dy, bx, by) > 0;
  return (
    crosses ||
    on_segment(ax, ay, bx, by, cx, cy) ||
    on_segment(ax, ay, bx, by, dx, dy) ||
    on_segment(cx, cy, dx, dy, ax, ay) ||
    on_segment(cx, cy, dx, dy, bx, by)
  );
}

export function edges_meet(a: Point, b: Point, c: Point, d: Point): boolean {
  return edges_meet_at(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}

/** Whether the point lies in the closed box of the edge from (ax, ay) to (bx, by). */
function in_edge_box(ax: number, ay: number, bx: number, by: number, px: number, py: number): boolean {
  return px >= Math.min(ax, bx) && px <= Math.max(ax, bx) && py >= Math.min(ay, by) && py <= Math.max(ay, by);
}

/**
 * Whether the two edges cross or touch, decided exactly. Where coordinates are large, rounding
 * can put the orientation of a point that lies exactly on an edge beyond the tolerance, or flip
 * the side of a crossing end; edges that share a point meet all the same.
 */
function edges_touch_exactly(
  ax: number, ay: number, bx: number, by: number,
  cx: number, cy: number, dx: number, dy: number,
): boolean {
  const o1 = Math.sign(orient2d(ax, ay, bx, by, cx, cy));
  const o2 = Math.sign(orient2d(ax, ay, bx, by, dx, dy));
  const o3 = Math.sign(orient2d(cx, cy, dx, dy, ax, ay));
  const o4 = Math.sign(orient2d(cx, cy, dx, dy, bx, by));
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (
    (o1 === 0 && in_edge_box(ax, ay, bx, by, cx, cy)) ||
    (o2 === 0 && in_edge_box(ax, ay, bx, by, dx, dy)) ||
    (o3 === 0 && in_edge_box(cx, cy, dx, dy, ax, ay)) ||
    (o4 === 0 && in_edge_box(cx, cy, dx, dy, bx, by))
  );
}

/** The edges of the contours in order, each contour closed, followed by room for `spare` more. */
function edge_list(contours: Contour[], spare = 0): EdgeList {
  const length = contours.reduce((sum, c) => sum + c.length, spare);
  const edges: EdgeList = {
    ax: new Float64Array(length),
    ay: new Float64Array(length),
    bx: new Float64Array(length),
    by: new Float64Array(length),
    length,
  };
  let k = 0;
  for (const contour of contours) {
    const n = contour.length;
    for (let i = 0; i < n; i += 1, k += 1) {
      const a = contour[i] as Point;
      const b = contour[(i + 1) % n] as Point;
      edges.ax[k] = a.x;
      edges.ay[k] = a.y;
      edges.bx[k] = b.x;
      edges.by[k] = b.y;
    }
  }
  return edges;
}

/**
 * Whether edges p and q meet: their boxes, widened by the tolerance, overlap and the edges meet
 * within the tolerance or share a point.
 */
function edge_pair_meets(edges: EdgeList, p: number, q: number): boolean {
  const { ax, ay, bx, by } = edges;
  const pax = ax[p] as number;
  const pay = ay[p] as number;
  const pbx = bx[p] as number;
  const pby = by[p] as number;
  const qax = ax[q] as number;
  const qay = ay[q] as number;
  const qbx = bx[q] as number;
  const qby = by[q] as number;
  if (
    Math.max(pax, pbx) + EPS < Math.min(qax, qbx) - EPS ||
    Math.max(qax, qbx) + EPS < Math.min(pax, pbx) - EPS ||
    Math.max(pay, pby) + EPS < Math.min(qay, qby) - EPS ||
    Math.max(qay, qby) + EPS < Math.min(pay, pby) - EPS
  ) {
    return false;
  }
  return (
    edges_meet_at(pax, pay, pbx, pby, qax, qay, qbx, qby) ||
    edges_touch_exactly(pax, pay, pbx, pby, qax, qay, qbx, qby)
  );
}

/**
 * Whether any pair of edges accepted by `allowed` meets, comparing every pair whose x ranges
 * overlap: for edges the sweep cannot judge, since its cost grows with the square of the edges
 * that share an x range.
 */
function pairwise_edges_meet(edges: EdgeList, allowed: EdgePairTest): boolean {
  const minX = (k: number) => Math.min(edges.ax[k] as number, edges.bx[k] as number) - EPS;
  const maxX = (k: number) => Math.max(edges.ax[k] as number, edges.bx[k] as number) + EPS;
  const sorted = Array.from({ length: edges.length }, (_, k) => k).sort((p, q) => minX(p) - minX(q));
  let active: number[] = [];
  for (const edge of sorted) {
    const from = minX(edge);
    if (active.length > 64) active = active.filter((o) => maxX(o) >= from);
    for (const other of active) {
      if (maxX(other) < from) continue;
      if (allowed(edge, other) && edge_pair_meets(edges, edge, other)) return true;
    }
    active.push(edge);
  }
  return false;
}

function all_finite(edges: EdgeList): boolean {
  for (let k = 0; k < edges.length; k += 1) {
    if (!Number.isFinite((edges.ax[k] as number) + (edges.ay[k] as number))) return false;
  }
  return true;
}

/** Whether any pair of edges accepted by `allowed` meets. */
function any_edges_meet(edges: EdgeList, allowed: EdgePairTest): boolean {
  if (all_finite(edges)) {
    const verdict = sweep_edges_meet(edges, allowed, (p, q) => edge_pair_meets(edges, p, q));
    if (verdict !== 'unsure') return verdict === 'meet';
  }
  return pairwise_edges_meet(edges, allowed);
}

function self_intersects(contour: Contour): boolean {
  const n = contour.length;
  return any_edges_meet(edge_list([contour]), (p, q) => {
    const gap = Math.abs(p - q);
    return gap > 1 && gap < n - 1;
  });
}

function contours_meet(first: Contour, second: Contour): boolean {
  const split = first.length;
  return any_edges_meet(edge_list([first, second]), (p, q) => p < split !== q < split);
}

/** Whether the hole meets any of the outer contour's edges numbered in `near`. */
function hole_meets_outer(hole: Contour, outer: Contour, near: Uint32Array): boolean {
  if (near.length === 0) return false;
  const split = hole.length;
  const all = edge_list([hole], near.length);
  near.forEach((k, i) => {
    const a = outer[k] as Point;
    const b = outer[(k + 1) % outer.length] as Point;
    all.ax[split + i] = a.x;
    all.ay[split + i] = a.y;
    all.bx[split + i] = b.x;
    all.by[split + i] = b.y;
  });
  return any_edges_meet(all, (p, q) => p < split !== q < split);
}

/**
 * How near an outer edge must pass a hole's box to be compared with the hole's edges: twice the
 * farthest that edges said to meet can lie apart (an end point within the tolerance of a short
 * edge's line and box), and the rounding of orientations across the drawing.
 */
function meeting_reach(outer: Contour, boxes: Box[]): number {
  let scale = 0;
  // Edges and boxes with a coordinate that is not finite come near everything anyway.
  const take = (v: number) => {
    if (Number.isFinite(v)) scale = Math.max(scale, Math.abs(v));
  };
  for (const p of outer) {
    take(p.x);
    take(p.y);
  }
  for (const b of boxes) {
    take(b.minX);
    take(b.minY);
    take(b.maxX);
    take(b.maxY);
  }
  return 0.01 + 1e-13 * scale;
}

function has_tiny_edge(contour: Contour): boolean {
  const n = contour.length;
  for (let i = 0; i < n; i += 1) {
    const a = contour[i] as Point;
    const b = contour[(i + 1) % n] as Point;
    if (Math.hypot(b.x - a.x, b.y - a.y) < 0.01) return true;
  }
  return false;
}

function boxes_touch(p: Box, q: Box): boolean {
  return p.minX <= q.maxX + EPS && q.minX <= p.maxX + EPS && p.minY <= q.maxY + EPS && q.minY <= p.maxY + EPS;
}

const issue = (code: string, message: string, severity: 'error' | 'warning' = 'error'): ImportIssue => ({
  code,
  message,
  severity,
});

export function check_geometry(geometry: Geometry): ImportIssue[] {
  const issues: ImportIssue[] = [];
  const outer = geometry.outer;
  if (outer.length < 3) issues.push(issue('outer_too_short', 'The outer contour has fewer than three points.'));
  const contours: Array<{ points: Contour; hole: number }> = [{ points: outer, hole: 0 }];
  geometry.holes.forEach((points, k) => contours.push({ points, hole: k + 1 }));
  const crosses: boolean[] = [];
  for (const { points, hole } of contours) {
    if (Math.abs(shoelace(points)) <= 1e-6) {
      issues.push(
        hole === 0
          ? issue('outer_zero_area', 'Outer contour has no usable area.')
          : issue('hole_zero_area', `Internal contour ${hole} has no usable area.`),
      );
    }
    const crossing = self_intersects(points);
    crosses.push(crossing);
    if (crossing) {
      issues.push(
        hole === 0
          ? issue('outer_self_intersection', 'Outer contour intersects itself.')
          : issue('hole_self_intersection', `Internal contour ${hole} intersects itself.`),
      );
    }
    if (has_tiny_edge(points)) issues.push(issue('tiny_edge', 'The geometry contains an edge shorter than 0.01 mm.', 'warning'));
  }
  // A contour that meets itself has no inside to hold or keep clear of another contour, and is
  // already an error of its own: it is compared with no other contour. Besides, its crossing
  // edges would leave nothing but comparing edge pairs one by one, quadratic in its length.
  if (geometry.holes.length === 0 || crosses[0]) return issues;
  const boxes = geometry.holes.map(contour_box);
  // All holes are placed against the outline at once: their first points in one pass of ray
  // casting, and their boxes against the outer edges that really pass near them, so that long
  // outer edges leaning over many holes are not compared with each.
  const tested = geometry.holes.flatMap((hole, index) => (crosses[index + 1] || hole.length === 0 ? [] : [index]));
  const inside = points_in_contour(outer, tested.map((index) => (geometry.holes[index] as Contour)[0] as Point));
  const within = tested.filter((_, t) => inside[t] === 1);
  const outside = new Uint8Array(geometry.holes.length).fill(1);
  const withinBoxes = within.map((index) => boxes[index] as Box);
  edges_near_boxes(outer, withinBoxes, meeting_reach(outer, withinBoxes), (t, near) => {
    const index = within[t] as number;
    outside[index] = hole_meets_outer(geometry.holes[index] as Contour, outer, near) ? 1 : 0;
  });
  const holeBoxes = new BoxTree(boxes);
  geometry.holes.forEach((hole, index) => {
    if (crosses[index + 1]) return;
    const k = index + 1;
    const first = hole[0];
    const box = boxes[index] as Box;
    if (outside[index]) {
      issues.push(issue('hole_outside_outer', `Internal contour ${k} is not inside the outer contour.`));
    }
    for (const earlier of holeBoxes.near(box, 2 * EPS)) {
      if (earlier >= index) break;
      const other = geometry.holes[earlier] as Contour;
      if (crosses[earlier + 1] || !boxes_touch(boxes[earlier] as Box, boxes[index] as Box) || other.length === 0 || !first) continue;
      if (
        contours_meet(other, hole) ||
        point_in_contour(first, other) ||
        point_in_contour(other[0] as Point, hole)
      ) {
        issues.push(issue('overlapping_holes', `Internal contours ${earlier + 1} and ${k} overlap or touch.`));
      }
    }
  });
  return issues;
}

/**
 * The contour as "x,y" in integer thousandths joined by ";", from its point with the smallest x
 * (then y), in the direction that gives the smaller text.
 */
function contour_text(points: Contour): string {
  const n = points.length;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  const tokens: string[] = new Array(n);
  for (let i = 0; i < n; i += 1) {
    const p = points[i] as Point;
    const x = Math.round(p.x * 1000);
    const y = Math.round(p.y * 1000);
    xs[i] = x;
    ys[i] = y;
    tokens[i] = `${x + 0},${y + 0}`;
  }
  // The first smallest point of the list read forwards (step 1) or backwards (step -1).
  const start = (step: 1 | -1) => {
    const at = (k: number) => (step === 1 ? k : n - 1 - k);
    let best = 0;
    for (let k = 1; k < n; k += 1) {
      const x = xs[at(k)] as number;
      const y = ys[at(k)] as number;
      const bx = xs[at(best)] as number;
      const by = ys[at(best)] as number;
      if (x < bx || (x === bx && y < by)) best = k;
    }
    return best;
  };
  const write = (step: 1 | -1) => {
    const s = start(step);
    const out: string[] = new Array(n);
    for (let k = 0; k < n; k += 1) {
      const m = (s + k) % n;
      out[k] = tokens[step === 1 ? m : n - 1 - m] as string;
    }
    return out.join(';');
  };
  const forward = write(1);
  const backward = write(-1);
  return backward < forward ? backward : forward;
}

/** Same outline, same hash: independent of the starting point and the direction of each contour. */
export function geometry_hash(geometry: Geometry): string {
  const holes = geometry.holes.map(contour_text).sort();
  return `g2d-${fnv1a_hex([contour_text(geometry.outer), ...holes].join('|'))}`;
}
