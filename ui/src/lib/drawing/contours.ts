import type { Contour, Geometry, Point } from './types';

/**
 * Drops non-finite points and points within `tolerance` of the previous kept point, and a
 * closing point that repeats the first. Fewer than three points leaves no contour (null).
 */
export function clean_contour(points: Point[], tolerance = 0.001): Contour | null {
  const kept: Point[] = [];
  for (const p of points) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    const last = kept[kept.length - 1];
    if (last && Math.hypot(p.x - last.x, p.y - last.y) <= tolerance) continue;
    kept.push(p);
  }
  if (kept.length > 2) {
    const first = kept[0] as Point;
    const last = kept[kept.length - 1] as Point;
    if (Math.hypot(last.x - first.x, last.y - first.y) <= tolerance) kept.pop();
  }
  return kept.length >= 3 ? kept : null;
}

/** Twice the signed area. */
export function shoelace(contour: Contour): number {
  let sum = 0;
  const n = contour.length;
  for (let i = 0; i < n; i += 1) {
    const a = contour[i] as Point;
    const b = contour[(i + 1) % n] as Point;
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

/** Ray casting without a boundary rule. */
export function point_in_contour(p: Point, contour: Contour): boolean {
  let inside = false;
  const n = contour.length;
  for (let i = 0, j = n - 1; i < n; j = i, i += 1) {
    const a = contour[i] as Point;
    const b = contour[j] as Point;
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

export interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export function contour_box(contour: Contour): Box {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of contour) {
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.x > maxX) maxX = p.x;
    if (p.y > maxY) maxY = p.y;
  }
  return { minX, minY, maxX, maxY };
}

function box_holds(box: Box, p: Point): boolean {
  return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
}

export interface LayeredContour {
  points: Contour;
  layer: string;
}

export interface ContourGroup {
  outer: LayeredContour;
  holes: LayeredContour[];
}

/**
 * Outlines with holes by containment: larger contours first (file order among equals); a
 * contour's parent is the last larger contour that contains its first point; even depths are
 * outlines and take their direct children as holes.
 */
export function group_by_containment(contours: LayeredContour[]): ContourGroup[] {
  const n = contours.length;
  const areas = contours.map((c) => Math.abs(shoelace(c.points)));
  const order = contours.map((_, i) => i).sort((a, b) => (areas[b] as number) - (areas[a] as number) || a - b);
  const boxes = order.map((i) => contour_box((contours[i] as LayeredContour).points));
  const parent = new Int32Array(n).fill(-1);
  const depth = new Int32Array(n);
  for (let k = 0; k < n; k += 1) {
    const probe = (contours[order[k] as number] as LayeredContour).points[0] as Point;
    for (let m = k - 1; m >= 0; m -= 1) {
      if (!box_holds(boxes[m] as Box, probe)) continue;
      if (point_in_contour(probe, (contours[order[m] as number] as LayeredContour).points)) {
        parent[k] = m;
        depth[k] = (depth[m] as number) + 1;
        break;
      }
    }
  }
  const groups: ContourGroup[] = [];
  const groupOf = new Int32Array(n).fill(-1);
  for (let k = 0; k < n; k += 1) {
    if ((depth[k] as number) % 2 === 0) {
      groupOf[k] = groups.length;
      groups.push({ outer: contours[order[k] as number] as LayeredContour, holes: [] });
    }
  }
  for (let k = 0; k < n; k += 1) {
    const p = parent[k] as number;
    if ((depth[k] as number) % 2 === 1 && p >= 0) {
      const g = groupOf[p] as number;
      if (g >= 0) (groups[g] as ContourGroup).holes.push(contours[order[k] as number] as LayeredContour);
    }
  }
  return groups;
}

export interface OpenPiece {
  points: Point[];
}

/**
 * Joins open pieces end to end within `tolerance` and keeps the chains that close. Each chain
 * takes, again and again, the first remaining piece (in file order) that touches one of its
 * ends; a grid of end points finds that piece without scanning every other piece.
 */
export function chain_pieces(pieces: OpenPiece[], tolerance = 0.02): Contour[] {
  const n = pieces.length;
  const used = new Uint8Array(n);
  const cell = tolerance > 0 ? tolerance : 1e-9;
  const grid = new Map<string, number[]>();
  const key = (ix: number, iy: number) => `${ix},${iy}`;
  const add = (p: Point, index: number) => {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return;
    const k = key(Math.floor(p.x / cell), Math.floor(p.y / cell));
    const list = grid.get(k);
    if (list) {
      if (list[list.length - 1] !== index) list.push(index);
    } else grid.set(k, [index]);
  };
  for (let i = 0; i < n; i += 1) {
    const pts = (pieces[i] as OpenPiece).points;
    add(pts[0] as Point, i);
    add(pts[pts.length - 1] as Point, i);
  }
  const near = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y) <= tolerance;
  // Lists hold piece indexes in ascending order; `heads` skips the used ones at their front.
  const heads = new Map<number[], number>();
  // The smallest unused piece index with an end near the point, below `limit`.
  const firstNear = (p: Point, limit: number): number => {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return limit;
    const cx = Math.floor(p.x / cell);
    const cy = Math.floor(p.y / cell);
    let best = limit;
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        const list = grid.get(key(cx + dx, cy + dy));
        if (!list) continue;
        let head = heads.get(list) ?? 0;
        while (head < list.length && used[list[head] as number]) head += 1;
        heads.set(list, head);
        for (let k = head; k < list.length; k += 1) {
          const index = list[k] as number;
          if (index >= best) break;
          if (used[index]) continue;
          const pts = (pieces[index] as OpenPiece).points;
          if (near(pts[0] as Point, p) || near(pts[pts.length - 1] as Point, p)) {
            best = index;
            break;
          }
        }
      }
    }
    return best;
  };

  const contours: Contour[] = [];
  for (let first = 0; first < n; first += 1) {
    if (used[first]) continue;
    used[first] = 1;
    // The chain is `front` read backwards followed by `back`, so both ends grow in O(1).
    const front: Point[] = [];
    const back: Point[] = (pieces[first] as OpenPiece).points.slice();
    for (;;) {
      const head = (front.length > 0 ? front[front.length - 1] : back[0]) as Point;
      const tail = back[back.length - 1] as Point;
      const index = firstNear(head, firstNear(tail, n));
      if (index >= n) break;
      used[index] = 1;
      const pts = (pieces[index] as OpenPiece).points;
      const last = pts.length - 1;
      if (near(tail, pts[0] as Point)) for (let k = 1; k <= last; k += 1) back.push(pts[k] as Point);
      else if (near(tail, pts[last] as Point)) for (let k = last - 1; k >= 0; k -= 1) back.push(pts[k] as Point);
      else if (near(head, pts[last] as Point)) for (let k = last - 1; k >= 0; k -= 1) front.push(pts[k] as Point);
      else for (let k = 1; k <= last; k += 1) front.push(pts[k] as Point);
    }
    const chain = front.reverse().concat(back);
    if (chain.length >= 4 && near(chain[0] as Point, chain[chain.length - 1] as Point)) {
      const cleaned = clean_contour(chain);
      if (cleaned) contours.push(cleaned);
    }
  }
  return contours;
}

/** Moves the geometry so that its bounding box starts at (0, 0). */
export function normalize_geometry(outer: Contour, holes: Contour[]): {
  geometry: Geometry;
  origin: Point;
  width: number;
  height: number;
} {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const contour of [outer, ...holes]) {
    const box = contour_box(contour);
    minX = Math.min(minX, box.minX);
    minY = Math.min(minY, box.minY);
    maxX = Math.max(maxX, box.maxX);
    maxY = Math.max(maxY, box.maxY);
  }
  const move = (c: Contour): Contour => c.map((p) => ({ x: p.x - minX, y: p.y - minY }));
  return {
    geometry: { outer: move(outer), holes: holes.map(move) },
    origin: { x: minX, y: minY },
    width: maxX - minX,
    height: maxY - minY,
  };
}

export function copy_geometry(geometry: Geometry): Geometry {
  const copy = (c: Contour): Contour => c.map((p) => ({ x: p.x, y: p.y }));
  return { outer: copy(geometry.outer), holes: geometry.holes.map(copy) };
}
