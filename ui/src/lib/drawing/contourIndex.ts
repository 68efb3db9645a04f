import Flatbush from 'flatbush';
import type { Box } from './contours';
import { KdTree } from './kdTree';
import { PrefixRanks } from './prefixRanks';
import { ascending_order } from './sortOrder';
import type { Contour, Point } from './types';

/** Whether the ray from p towards +x crosses the edge from b to a (the edge's end a taken as its start). */
export function ray_crosses(p: Point, a: Point, b: Point): boolean {
  return a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x;
}

/** Ray casting without a boundary rule. */
export function point_in_contour(p: Point, contour: Contour): boolean {
  let inside = false;
  const n = contour.length;
  for (let i = 0, j = n - 1; i < n; j = i, i += 1) {
    if (ray_crosses(p, contour[i] as Point, contour[j] as Point)) inside = !inside;
  }
  return inside;
}

/** A static R-tree of `count` boxes that `add` puts in one by one (box k at number k), or null for none. */
function box_tree(count: number, add: (tree: Flatbush, k: number) => void): Flatbush | null {
  if (count === 0) return null;
  const tree = new Flatbush(count);
  for (let k = 0; k < count; k += 1) add(tree, k);
  tree.finish();
  return tree;
}

/** Numbers of the tree's boxes, ascending, that come within `margin` of the box. */
function boxes_near(tree: Flatbush | null, box: Box, margin: number): number[] {
  if (!tree) return [];
  return tree.search(box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin).sort((a, b) => a - b);
}

/** Boxes in a static R-tree, so that a drawing with many holes finds each hole's neighbours without scanning all. */
export class BoxTree {
  private readonly tree: Flatbush | null;

  constructor(boxes: Box[]) {
    this.tree = box_tree(boxes.length, (tree, k) => {
      const b = boxes[k] as Box;
      tree.add(b.minX, b.minY, b.maxX, b.maxY);
    });
  }

  /**
   * Numbers of the boxes, in ascending order, that come within `margin` of the box. A box with a
   * coordinate that is not a number is always among them; callers test each one themselves.
   */
  near(box: Box, margin: number): number[] {
    return boxes_near(this.tree, box, margin);
  }
}

/**
 * How far the x where `ray_crosses` finds the ray meeting the edge from a to b can stray, by
 * rounding, from the true one (and so outside the edge's own x range): a few units in the last
 * place of the ends' x, with room to spare. An edge so nearly level that the crossing's products
 * can lose all their digits below the smallest normal numbers, or with coordinates so large that
 * they can overflow, has no bound: such an edge is always tested one point at a time.
 */
function rounding_margin(a: Point, b: Point): number {
  const dy = Math.abs(b.y - a.y);
  if (dy !== 0 && dy < 1e-20) return Infinity;
  if (Math.max(Math.abs(a.x), Math.abs(b.x), Math.abs(a.y), Math.abs(b.y)) > 1e150) return Infinity;
  return 1e-14 * (Math.abs(a.x) + Math.abs(b.x)) + 1e-300;
}

/** `count` values from a function: typed arrays' own `from` with a function takes many times longer. */
function floats(count: number, value: (i: number) => number): Float64Array {
  const values = new Float64Array(count);
  for (let i = 0; i < count; i += 1) values[i] = value(i);
  return values;
}

/** The first position in the ascending values whose value is above `value`. */
function upper_bound(values: Float64Array, value: number): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if ((values[mid] as number) <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Counts, for a point, the edges among those chosen that its ray towards +x surely crosses: edges
 * whose y range holds the point (as `ray_crosses` takes it) and whose x range, less the rounding
 * margin, lies wholly beyond the point. Edges by their lowest and highest y, each with the rank
 * of that x bound, answer the count in logarithmic time however many edges a ray passes.
 */
class SureCrossings {
  /**
   * Per edge: below this x the ray surely crosses it (when its y range holds the point), and is
   * counted; -Infinity for an edge not chosen, whose crossings are all left to the caller.
   */
  readonly before: Float64Array;
  /** Per edge: above this x the ray surely misses it. */
  readonly after: Float64Array;
  private readonly sortedBefore: Float64Array;
  private readonly lows: Float64Array;
  private readonly highs: Float64Array;
  private readonly byLow: PrefixRanks;
  private readonly byHigh: PrefixRanks;

  constructor(contour: Contour, chosen: (a: Point, b: Point) => boolean) {
    const n = contour.length;
    this.before = new Float64Array(n);
    this.after = new Float64Array(n);
    const edges: number[] = [];
    for (let k = 0; k < n; k += 1) {
      const a = contour[(k + 1) % n] as Point;
      const b = contour[k] as Point;
      const m = rounding_margin(a, b);
      this.after[k] = Math.max(a.x, b.x) + m;
      if (chosen(a, b)) {
        this.before[k] = Math.min(a.x, b.x) - m;
        edges.push(k);
      } else {
        this.before[k] = -Infinity;
      }
    }
    const count = edges.length;
    const bound = floats(count, (i) => this.before[edges[i] as number] as number);
    const byBefore = ascending_order(bound);
    this.sortedBefore = floats(count, (i) => bound[byBefore[i] as number] as number);
    // An edge's rank: the number of bounds below its own. A bound above a point's x has a rank
    // above the number of bounds at or below that x.
    const rank = new Uint32Array(count);
    for (let i = 0; i < count; i += 1) {
      const equal = i > 0 && this.sortedBefore[i] === this.sortedBefore[i - 1];
      rank[byBefore[i] as number] = equal ? (rank[byBefore[i - 1] as number] as number) : i;
    }
    const ordered = (ys: Float64Array) => {
      const order = ascending_order(ys);
      const ranks = new Uint32Array(count);
      for (let i = 0; i < count; i += 1) ranks[i] = rank[order[i] as number] as number;
      return { ys: floats(count, (i) => ys[order[i] as number] as number), ranks };
    };
    const y = (i: number, end: 0 | 1) => {
      const k = edges[i] as number;
      const a = (contour[(k + 1) % n] as Point).y;
      const b = (contour[k] as Point).y;
      return end === 0 ? Math.min(a, b) : Math.max(a, b);
    };
    const lows = ordered(floats(count, (i) => y(i, 0)));
    const highs = ordered(floats(count, (i) => y(i, 1)));
    this.lows = lows.ys;
    this.highs = highs.ys;
    this.byLow = new PrefixRanks(lows.ranks, count + 1);
    this.byHigh = new PrefixRanks(highs.ranks, count + 1);
  }

  /** The number of chosen edges that the ray from p surely crosses. */
  count(p: Point): number {
    const beyond = upper_bound(this.sortedBefore, p.x);
    // Edges from at or below the point's y, less those that also end at or below it.
    return this.byLow.atLeast(upper_bound(this.lows, p.y), beyond) - this.byHigh.atLeast(upper_bound(this.highs, p.y), beyond);
  }
}

function all_finite(contour: Contour): boolean {
  for (const p of contour) if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return false;
  return true;
}

/** Fewer points than this, or a contour of no more edges than that, are walked point by point. */
const WALKED_POINTS = 8;
export const WALKED_EDGES = 64;

/** From this many points on, edges that would walk far in the tree are counted by rank instead. */
const RANKED_POINTS = 16384;

/**
 * Whether an edge is better counted by rank than walked, among points within the given bounds.
 * A walking edge flips every point left of its line in its y range: whole nodes at once, except
 * along an end of its y range that lies among the points' heights with points left of it, where
 * it walks about the square root of the points' nodes. Ranking costs about as much per edge as
 * such a walk among some ten thousand points, and a logarithm per point.
 */
function walks_far(a: Point, b: Point, minX: number, minY: number, maxY: number): boolean {
  const [lower, upper] = a.y < b.y ? [a, b] : [b, a];
  const among = (p: Point) => p.y > minY && p.y <= maxY && p.x > minX;
  return among(lower) || among(upper);
}

/**
 * Ray casting without a boundary rule, as `point_in_contour` answers it, for many points at once
 * (1 inside, 0 not, by position). Each edge visits, in a kd-tree of the points, the nodes left
 * of it in its y range, flips at once whole nodes it surely passes to the right of, and tests the
 * points left near its line as `ray_crosses` tests them; among many points, an edge whose walk
 * would be long is instead counted by rank for the points wholly left of it, and walks its own
 * box only. An edge thus costs about the square root of the points or their logarithm, however
 * many edges cross each other or lean over the points.
 */
export function points_in_contour(contour: Contour, points: readonly Point[]): Uint8Array {
  const inside = new Uint8Array(points.length);
  const n = contour.length;
  const indexed: number[] = [];
  if (points.length >= WALKED_POINTS && n > WALKED_EDGES && all_finite(contour)) {
    points.forEach((p, i) => {
      if (Number.isFinite(p.x) && Number.isFinite(p.y)) indexed.push(i);
    });
  }
  if (indexed.length < WALKED_POINTS) {
    points.forEach((p, i) => {
      inside[i] = point_in_contour(p, contour) ? 1 : 0;
    });
    return inside;
  }
  const xs = floats(indexed.length, (t) => (points[indexed[t] as number] as Point).x);
  const ys = floats(indexed.length, (t) => (points[indexed[t] as number] as Point).y);
  const tree = new KdTree(indexed.length, xs, ys, xs, ys);
  const { order, from, to, second, minX, minY, maxX, maxY } = tree;
  const root = { minX: minX[0] as number, minY: minY[0] as number, maxY: maxY[0] as number };
  const sure = new SureCrossings(
    contour,
    (a, b) => indexed.length >= RANKED_POINTS && a.y !== b.y && walks_far(a, b, root.minX, root.minY, root.maxY),
  );
  // The points by their place in the tree, so that a leaf's points lie together, each with the
  // parity of its crossings so far.
  const px = new Float64Array(indexed.length);
  const py = new Float64Array(indexed.length);
  const odd = new Uint8Array(indexed.length);
  for (let slot = 0; slot < indexed.length; slot += 1) {
    const t = order[slot] as number;
    px[slot] = xs[t] as number;
    py[slot] = ys[t] as number;
    odd[slot] = sure.count(points[indexed[t] as number] as Point) & 1;
  }
  const nodeOdd = new Uint8Array(tree.size);
  const pending = new Int32Array(tree.depth + 2);
  for (let k = 0; k < n; k += 1) {
    // The edge as `ray_crosses` takes it, from b to a, with the same sums for its crossings.
    const a = contour[(k + 1) % n] as Point;
    const b = contour[k] as Point;
    const ax = a.x;
    const ay = a.y;
    const by = b.y;
    const dx = b.x - ax;
    const dy = by - ay;
    if (dy === 0) continue;
    const low = dy > 0 ? ay : by;
    const high = dy > 0 ? by : ay;
    const margin = rounding_margin(a, b);
    const before = sure.before[k] as number;
    const after = sure.after[k] as number;
    let top = 0;
    pending[top++] = 0;
    while (top > 0) {
      const node = pending[--top] as number;
      // Points left of `before` are counted by rank already; right of `after` or outside the y
      // range, none crosses.
      const y0 = minY[node] as number;
      const y1 = maxY[node] as number;
      const x0 = minX[node] as number;
      const x1 = maxX[node] as number;
      if (y1 < low || y0 >= high || x1 < before || x0 > after) continue;
      const xa = (dx * ((y0 > low ? y0 : low) - ay)) / dy + ax;
      const xb = (dx * ((y1 < high ? y1 : high) - ay)) / dy + ax;
      if (x0 > (xa > xb ? xa : xb) + margin) continue;
      if (x1 < (xa < xb ? xa : xb) - margin && y0 >= low && y1 < high && x0 >= before) {
        nodeOdd[node] = (nodeOdd[node] as number) ^ 1;
        continue;
      }
      const next = second[node] as number;
      if (next >= 0) {
        pending[top++] = next;
        pending[top++] = node + 1;
        continue;
      }
      const end = to[node] as number;
      for (let slot = from[node] as number; slot < end; slot += 1) {
        const x = px[slot] as number;
        const y = py[slot] as number;
        if (x >= before && x <= after && ay > y !== by > y && x < (dx * (y - ay)) / dy + ax) odd[slot] = (odd[slot] as number) ^ 1;
      }
    }
  }
  // A node's flip holds for every point below it: parents come before their children.
  for (let node = 0; node < tree.size; node += 1) {
    const own = nodeOdd[node] as number;
    const next = second[node] as number;
    if (next >= 0) {
      nodeOdd[node + 1] = (nodeOdd[node + 1] as number) ^ own;
      nodeOdd[next] = (nodeOdd[next] as number) ^ own;
    } else {
      for (let slot = from[node] as number; slot < (to[node] as number); slot += 1) {
        inside[indexed[order[slot] as number] as number] = (odd[slot] as number) ^ own;
      }
    }
  }
  // Points not indexed (a coordinate that is not finite) are walked.
  if (indexed.length < points.length) {
    const done = new Uint8Array(points.length);
    for (const i of indexed) done[i] = 1;
    points.forEach((p, i) => {
      if (!done[i]) inside[i] = point_in_contour(p, contour) ? 1 : 0;
    });
  }
  return inside;
}

/** Above this many pairs of box and edge, the boxes are answered a share at a time. */
const PAIRS_AT_ONCE = 1 << 22;

/**
 * Whether the segment from (ax, ay) by (dx, dy) passes wholly beside the box: every corner on the
 * same side of its line. A segment of no length has no line and passes beside nothing.
 */
function line_misses(ax: number, ay: number, dx: number, dy: number, x0: number, y0: number, x1: number, y1: number): boolean {
  if (dx === 0 && dy === 0) return false;
  const o00 = dx * (y0 - ay) - dy * (x0 - ax);
  const o10 = dx * (y0 - ay) - dy * (x1 - ax);
  const o01 = dx * (y1 - ay) - dy * (x0 - ax);
  const o11 = dx * (y1 - ay) - dy * (x1 - ax);
  return (o00 > 0 && o10 > 0 && o01 > 0 && o11 > 0) || (o00 < 0 && o10 < 0 && o01 < 0 && o11 < 0);
}

/**
 * For each box, the numbers (ascending) of the contour's edges, edge k from point k to the next,
 * whose segment comes within `reach` of the box, handed to `visit` box by box in order. Boxes
 * sit in a kd-tree that each edge descends only where its segment passes, so an edge leaning over
 * many boxes meets only those it really comes near. An edge or box with a coordinate that is not
 * finite is taken to come near every box or edge. `reach` must exceed the rounding of
 * orientations across the drawing.
 */
export function edges_near_boxes(contour: Contour, boxes: readonly Box[], reach: number, visit: (box: number, edges: Uint32Array) => void): void {
  const n = contour.length;
  const q = boxes.length;
  const finite = (b: Box) => Number.isFinite(b.minX + b.minY + b.maxX + b.maxY);
  const indexed: number[] = [];
  const loose: number[] = [];
  boxes.forEach((b, i) => (finite(b) ? indexed : loose).push(i));
  const tree = new KdTree(
    indexed.length,
    floats(indexed.length, (t) => (boxes[indexed[t] as number] as Box).minX - reach),
    floats(indexed.length, (t) => (boxes[indexed[t] as number] as Box).minY - reach),
    floats(indexed.length, (t) => (boxes[indexed[t] as number] as Box).maxX + reach),
    floats(indexed.length, (t) => (boxes[indexed[t] as number] as Box).maxY + reach),
  );
  const { order, from, to, second, minX, minY, maxX, maxY } = tree;
  const pending = new Int32Array(tree.depth + 2);
  const everyBox = (k: number, take: (box: number, edge: number) => void) => {
    for (let i = 0; i < q; i += 1) take(i, k);
  };
  /** Hands every pair of box and edge that meet to `take`, edges in ascending order. */
  const walk = (take: (box: number, edge: number) => void) => {
    for (let k = 0; k < n; k += 1) {
      const a = contour[k] as Point;
      const b = contour[(k + 1) % n] as Point;
      const ax = a.x;
      const ay = a.y;
      const dx = b.x - ax;
      const dy = b.y - ay;
      if (!Number.isFinite(ax + ay + b.x + b.y)) {
        everyBox(k, take);
        continue;
      }
      for (const i of loose) take(i, k);
      if (tree.size === 0) continue;
      const ex0 = Math.min(ax, b.x);
      const ex1 = Math.max(ax, b.x);
      const ey0 = Math.min(ay, b.y);
      const ey1 = Math.max(ay, b.y);
      let top = 0;
      pending[top++] = 0;
      while (top > 0) {
        const node = pending[--top] as number;
        const x0 = minX[node] as number;
        const y0 = minY[node] as number;
        const x1 = maxX[node] as number;
        const y1 = maxY[node] as number;
        if (x0 > ex1 || x1 < ex0 || y0 > ey1 || y1 < ey0 || line_misses(ax, ay, dx, dy, x0, y0, x1, y1)) continue;
        const next = second[node] as number;
        if (next >= 0) {
          pending[top++] = next;
          pending[top++] = node + 1;
          continue;
        }
        for (let slot = from[node] as number; slot < (to[node] as number); slot += 1) {
          const i = indexed[order[slot] as number] as number;
          const box = boxes[i] as Box;
          const bx0 = box.minX - reach;
          const by0 = box.minY - reach;
          const bx1 = box.maxX + reach;
          const by1 = box.maxY + reach;
          if (bx0 > ex1 || bx1 < ex0 || by0 > ey1 || by1 < ey0 || line_misses(ax, ay, dx, dy, bx0, by0, bx1, by1)) continue;
          take(i, k);
        }
      }
    }
  };
  // Pairs are kept as found while they are few; past that, boxes are answered a share at a time
  // from the counts, so that boxes many long edges pass cost time but not memory.
  const counts = new Uint32Array(q);
  let pairBoxes = new Uint32Array(1024);
  let pairEdges = new Uint32Array(1024);
  let pairs = 0;
  walk((box, edge) => {
    counts[box] = (counts[box] as number) + 1;
    if (pairs >= PAIRS_AT_ONCE) {
      // One past the cap marks the overflow; the arrays never grow for pairs that would be dropped.
      pairs = PAIRS_AT_ONCE + 1;
      return;
    }
    if (pairs === pairBoxes.length) {
      const grown = (list: Uint32Array) => {
        const larger = new Uint32Array(list.length * 2);
        larger.set(list);
        return larger;
      };
      pairBoxes = grown(pairBoxes);
      pairEdges = grown(pairEdges);
    }
    pairBoxes[pairs] = box;
    pairEdges[pairs] = edge;
    pairs += 1;
  });
  if (pairs > PAIRS_AT_ONCE) {
    // Boxes are answered by walking again; the pairs kept so far are not needed.
    pairBoxes = new Uint32Array(0);
    pairEdges = new Uint32Array(0);
  }
  for (let first = 0; first < q; ) {
    let last = first;
    let total = counts[first] as number;
    while (last + 1 < q && total + (counts[last + 1] as number) <= PAIRS_AT_ONCE) {
      last += 1;
      total += counts[last] as number;
    }
    const offsets = new Uint32Array(last - first + 2);
    for (let i = first; i <= last; i += 1) offsets[i - first + 1] = (offsets[i - first] as number) + (counts[i] as number);
    const edges = new Uint32Array(total);
    const filled = offsets.slice(0, last - first + 1);
    const place = (box: number, edge: number) => {
      if (box < first || box > last) return;
      const at = box - first;
      edges[filled[at] as number] = edge;
      filled[at] = (filled[at] as number) + 1;
    };
    if (pairs <= PAIRS_AT_ONCE) for (let m = 0; m < pairs; m += 1) place(pairBoxes[m] as number, pairEdges[m] as number);
    else walk(place);
    for (let i = first; i <= last; i += 1) visit(i, edges.subarray(offsets[i - first] as number, offsets[i - first + 1] as number));
    first = last + 1;
  }
}
