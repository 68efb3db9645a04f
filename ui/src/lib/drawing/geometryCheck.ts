import { fnv1a_hex } from '../fnv1a';
import { contour_box, point_in_contour, shoelace, type Box } from './contours';
import type { Contour, Geometry, ImportIssue, Point } from './types';

const EPS = 1e-7;

function orientation(a: Point, b: Point, c: Point): number {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

function on_segment(a: Point, b: Point, p: Point): boolean {
  return (
    Math.abs(orientation(a, b, p)) <= EPS &&
    p.x >= Math.min(a.x, b.x) - EPS &&
    p.x <= Math.max(a.x, b.x) + EPS &&
    p.y >= Math.min(a.y, b.y) - EPS &&
    p.y <= Math.max(a.y, b.y) + EPS
  );
}

/** Two edges meet when they cross or an end point of one lies on the other. */
export function edges_meet(a: Point, b: Point, c: Point, d: Point): boolean {
  const crosses =
    orientation(a, b, c) > 0 !== orientation(a, b, d) > 0 && orientation(c, d, a) > 0 !== orientation(c, d, b) > 0;
  return crosses || on_segment(a, b, c) || on_segment(a, b, d) || on_segment(c, d, a) || on_segment(c, d, b);
}

interface Edge {
  a: Point;
  b: Point;
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
  /** Contour the edge belongs to and its index there. */
  owner: number;
  index: number;
}

function edges_of(contour: Contour, owner: number): Edge[] {
  const n = contour.length;
  const edges: Edge[] = [];
  for (let i = 0; i < n; i += 1) {
    const a = contour[i] as Point;
    const b = contour[(i + 1) % n] as Point;
    edges.push({
      a,
      b,
      minX: Math.min(a.x, b.x) - EPS,
      maxX: Math.max(a.x, b.x) + EPS,
      minY: Math.min(a.y, b.y) - EPS,
      maxY: Math.max(a.y, b.y) + EPS,
      owner,
      index: i,
    });
  }
  return edges;
}

/**
 * Whether any pair of edges accepted by `consider` meets. A sweep along x keeps only the edges
 * whose x range overlaps, so long outlines are checked without testing every pair.
 */
function any_edges_meet(edges: Edge[], consider: (p: Edge, q: Edge) => boolean): boolean {
  const sorted = edges.slice().sort((p, q) => p.minX - q.minX);
  let active: Edge[] = [];
  for (const edge of sorted) {
    if (active.length > 64) active = active.filter((o) => o.maxX >= edge.minX);
    for (const other of active) {
      if (other.maxX < edge.minX || other.maxY < edge.minY || other.minY > edge.maxY) continue;
      if (consider(edge, other) && edges_meet(edge.a, edge.b, other.a, other.b)) return true;
    }
    active.push(edge);
  }
  return false;
}

function self_intersects(contour: Contour): boolean {
  const n = contour.length;
  return any_edges_meet(edges_of(contour, 0), (p, q) => {
    const gap = Math.abs(p.index - q.index);
    return gap > 1 && gap < n - 1;
  });
}

function contours_meet(first: Contour, second: Contour): boolean {
  return any_edges_meet(edges_of(first, 0).concat(edges_of(second, 1)), (p, q) => p.owner !== q.owner);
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
  for (const { points, hole } of contours) {
    if (Math.abs(shoelace(points)) <= 1e-6) {
      issues.push(
        hole === 0
          ? issue('outer_zero_area', 'Outer contour has no usable area.')
          : issue('hole_zero_area', `Internal contour ${hole} has no usable area.`),
      );
    }
    if (self_intersects(points)) {
      issues.push(
        hole === 0
          ? issue('outer_self_intersection', 'Outer contour intersects itself.')
          : issue('hole_self_intersection', `Internal contour ${hole} intersects itself.`),
      );
    }
    if (has_tiny_edge(points)) issues.push(issue('tiny_edge', 'The geometry contains an edge shorter than 0.01 mm.', 'warning'));
  }
  const boxes = geometry.holes.map(contour_box);
  geometry.holes.forEach((hole, index) => {
    const k = index + 1;
    const first = hole[0];
    if (!first || !point_in_contour(first, outer) || contours_meet(hole, outer)) {
      issues.push(issue('hole_outside_outer', `Internal contour ${k} is not inside the outer contour.`));
    }
    for (let earlier = 0; earlier < index; earlier += 1) {
      const other = geometry.holes[earlier] as Contour;
      if (!boxes_touch(boxes[earlier] as Box, boxes[index] as Box) || other.length === 0 || !first) continue;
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

function contour_text(points: Contour): string {
  const rounded = points.map((p) => [Math.round(p.x * 1000), Math.round(p.y * 1000)] as [number, number]);
  const start = (list: Array<[number, number]>) => {
    let best = 0;
    for (let i = 1; i < list.length; i += 1) {
      const [x, y] = list[i] as [number, number];
      const [bx, by] = list[best] as [number, number];
      if (x < bx || (x === bx && y < by)) best = i;
    }
    return best;
  };
  const write = (list: Array<[number, number]>) => {
    const s = start(list);
    const out: string[] = [];
    for (let i = 0; i < list.length; i += 1) {
      const [x, y] = list[(s + i) % list.length] as [number, number];
      out.push(`${x + 0},${y + 0}`);
    }
    return out.join(';');
  };
  const forward = write(rounded);
  const backward = write(rounded.slice().reverse());
  return backward < forward ? backward : forward;
}

/** Same outline, same hash: independent of the starting point and the direction of each contour. */
export function geometry_hash(geometry: Geometry): string {
  const holes = geometry.holes.map(contour_text).sort();
  return `g2d-${fnv1a_hex([contour_text(geometry.outer), ...holes].join('|'))}`;
}
