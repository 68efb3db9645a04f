import { BoxTree, point_in_contour, points_in_contour, WALKED_EDGES } from './contourIndex';
import type { Contour, Geometry, Point } from './types';

export { point_in_contour };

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
 * Probes a long contour is walked for before it answers all probes to come at once: that pass
 * costs several walks, so a contour holding one or two others (an outline with a hole or two) is
 * only walked.
 */
const WALKS_BEFORE_BATCH = 8;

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
  const index = new BoxIndex(boxes);
  const probes = order.map((i) => (contours[i] as LayeredContour).points[0] as Point);
  // A long contour that many probes are tested against is walked for its first few, then answers
  // every probe still to come within its box in one pass over its edges.
  const walks = new Int32Array(n);
  const answers = new Map<number, Map<number, boolean>>();
  let probeIndex: BoxTree | null = null;
  const holds = (m: number, k: number): boolean => {
    const points = (contours[order[m] as number] as LayeredContour).points;
    const probe = probes[k] as Point;
    // Contours that `points_in_contour` would walk point by point anyway are walked for every probe.
    if (points.length <= WALKED_EDGES) return point_in_contour(probe, points);
    let known = answers.get(m);
    if (!known && (walks[m] as number) >= WALKS_BEFORE_BATCH) {
      probeIndex ??= new BoxTree(probes.map((p) => ({ minX: p.x, minY: p.y, maxX: p.x, maxY: p.y })));
      const later = probeIndex.near(boxes[m] as Box, 0).filter((j) => j >= k);
      const inside = points_in_contour(points, later.map((j) => probes[j] as Point));
      known = new Map(later.map((j, t) => [j, inside[t] === 1]));
      answers.set(m, known);
    }
    const answer = known?.get(k);
    if (answer !== undefined) return answer;
    walks[m] = (walks[m] as number) + 1;
    return point_in_contour(probe, points);
  };
  for (let k = 0; k < n; k += 1) {
    const m = index.lastContaining(probes[k] as Point, k, (m) => holds(m, k));
    if (m >= 0) {
      parent[k] = m;
      depth[k] = (depth[m] as number) + 1;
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

/**
 * Boxes in a uniform grid so that a point meets only the boxes near it. Boxes that would cover
 * many cells are kept in one list that every query scans. Lists hold ascending box numbers.
 */
class BoxIndex {
  private readonly cells = new Map<number, number[]>();
  private readonly large: number[] = [];
  private readonly minX: number;
  private readonly minY: number;
  private readonly cellW: number;
  private readonly cellH: number;
  private readonly side: number;

  constructor(private readonly boxes: Box[]) {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (const b of boxes) {
      minX = Math.min(minX, b.minX);
      minY = Math.min(minY, b.minY);
      maxX = Math.max(maxX, b.maxX);
      maxY = Math.max(maxY, b.maxY);
    }
    this.side = Math.max(1, Math.min(1024, Math.ceil(Math.sqrt(boxes.length))));
    this.minX = minX;
    this.minY = minY;
    this.cellW = (maxX - minX) / this.side || 1;
    this.cellH = (maxY - minY) / this.side || 1;
    boxes.forEach((b, i) => {
      const [x0, y0] = this.cell(b.minX, b.minY);
      const [x1, y1] = this.cell(b.maxX, b.maxY);
      if (!Number.isFinite(x0 + y0 + x1 + y1) || (x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
        this.large.push(i);
        return;
      }
      for (let cx = x0; cx <= x1; cx += 1) {
        for (let cy = y0; cy <= y1; cy += 1) {
          const key = cx * this.side + cy;
          const list = this.cells.get(key);
          if (list) list.push(i);
          else this.cells.set(key, [i]);
        }
      }
    });
  }

  private cell(x: number, y: number): [number, number] {
    const clamp = (v: number) => Math.max(0, Math.min(this.side - 1, v));
    return [clamp(Math.floor((x - this.minX) / this.cellW)), clamp(Math.floor((y - this.minY) / this.cellH))];
  }

  /** The largest box number below `limit` whose box holds the point and that `accepts`. */
  lastContaining(p: Point, limit: number, accepts: (i: number) => boolean): number {
    let best = -1;
    const scan = (list: number[] | undefined) => {
      if (!list) return;
      for (let k = list.length - 1; k >= 0; k -= 1) {
        const i = list[k] as number;
        if (i <= best) return;
        if (i >= limit || !box_holds(this.boxes[i] as Box, p)) continue;
        if (accepts(i)) {
          best = i;
          return;
        }
      }
    };
    if (Number.isFinite(p.x) && Number.isFinite(p.y)) {
      const [cx, cy] = this.cell(p.x, p.y);
      scan(this.cells.get(cx * this.side + cy));
    }
    scan(this.large);
    return best;
  }
}

/** Ends of open geometry this close (in drawing units) meet: chained pieces close, and so do polylines. */
export const CLOSING_TOLERANCE = 0.02;

export interface OpenPiece {
  points: Point[];
}

/**
 * Joins open pieces end to end within `tolerance` and keeps the chains that close. Each chain
 * takes, again and again, the first remaining piece (in file order) that touches one of its
 * ends; a grid of end points finds that piece without scanning every other piece.
 */
export function chain_pieces(pieces: OpenPiece[], tolerance = CLOSING_TOLERANCE): Contour[] {
  const n = pieces.length;
  const used = new Uint8Array(n);
  const cell = tolerance > 0 ? tolerance : 1e-9;
  // Cells are hashed to numbers; two cells sharing a bucket only cost extra distance checks.
  // Each bucket lists piece indexes in ascending order and skips used ones at its front.
  const grid = new Map<number, { items: number[]; head: number }>();
  const key = (ix: number, iy: number) => (Math.imul(ix | 0, 73856093) ^ Math.imul(iy | 0, 19349663)) | 0;
  const add = (p: Point, index: number) => {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return;
    const k = key(Math.floor(p.x / cell), Math.floor(p.y / cell));
    const bucket = grid.get(k);
    if (!bucket) grid.set(k, { items: [index], head: 0 });
    else if (bucket.items[bucket.items.length - 1] !== index) bucket.items.push(index);
  };
  for (let i = 0; i < n; i += 1) {
    const pts = (pieces[i] as OpenPiece).points;
    add(pts[0] as Point, i);
    add(pts[pts.length - 1] as Point, i);
  }
  const near = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y) <= tolerance;
  // The smallest unused piece index with an end near the point, below `limit`.
  const firstNear = (p: Point, limit: number): number => {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return limit;
    const cx = Math.floor(p.x / cell);
    const cy = Math.floor(p.y / cell);
    let best = limit;
    for (let dx = -1; dx <= 1; dx += 1) {
      for (let dy = -1; dy <= 1; dy += 1) {
        const bucket = grid.get(key(cx + dx, cy + dy));
        if (!bucket) continue;
        const items = bucket.items;
        while (bucket.head < items.length && used[items[bucket.head] as number]) bucket.head += 1;
        for (let k = bucket.head; k < items.length; k += 1) {
          const index = items[k] as number;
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
