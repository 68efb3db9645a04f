import Flatbush from 'flatbush';
import type { Box } from './contours';
import { PrefixRanks } from './prefixRanks';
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

/** Contours longer than this are indexed before points are tested against them many times. */
const INDEXED_POINTS = 64;

/**
 * Tests walked before a long contour is indexed: building the index costs many walks, so a
 * contour that holds one or two points (an outline with a hole or two) is only walked.
 */
const WALKS_BEFORE_INDEX = 8;

/**
 * A test of points against one contour, ray casting without a boundary rule: a walk of its
 * edges for a short contour or the first few tests, its edge index (built then) for the rest.
 */
export function point_tester(contour: Contour): (p: Point) => boolean {
  if (contour.length <= INDEXED_POINTS) return (p) => point_in_contour(p, contour);
  let walks = 0;
  let edges: ContourEdges | null = null;
  return (p) => {
    if (walks < WALKS_BEFORE_INDEX) {
      walks += 1;
      return point_in_contour(p, contour);
    }
    return (edges ??= new ContourEdges(contour)).contains(p);
  };
}

/** A static R-tree of `count` boxes that `add` puts in one by one (no box object need exist), or null for none. */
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
 * How far the x where `ray_crosses` finds the ray meeting an edge can stray, by rounding, outside
 * the edge's own x range: a few units in the last place of its end points' x, with room to spare.
 */
function rounding_margin(ax: number, bx: number): number {
  return 1e-14 * (Math.abs(ax) + Math.abs(bx));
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
 * Counts, for a point, the edges of a contour that its ray towards +x surely crosses: edges whose
 * y range holds the point (as `ray_crosses` takes it) and whose x range, less the rounding
 * margin, lies wholly beyond the point. Edges by their lowest and highest y, each with the rank
 * of that x bound, answer the count in logarithmic time however many edges a ray passes.
 */
class SureCrossings {
  /** Per edge: below this x the ray surely crosses it (when its y range holds the point). */
  readonly before: Float64Array;
  /** Per edge: above this x the ray surely misses it. */
  readonly after: Float64Array;
  /** The largest rounding margin of any edge. */
  readonly margin: number;
  private readonly sortedBefore: Float64Array;
  private readonly lows: Float64Array;
  private readonly highs: Float64Array;
  private readonly byLow: PrefixRanks;
  private readonly byHigh: PrefixRanks;

  constructor(contour: Contour) {
    const n = contour.length;
    this.before = new Float64Array(n);
    this.after = new Float64Array(n);
    const low = new Float64Array(n);
    const high = new Float64Array(n);
    let margin = 0;
    for (let k = 0; k < n; k += 1) {
      const a = contour[(k + 1) % n] as Point;
      const b = contour[k] as Point;
      const m = rounding_margin(a.x, b.x);
      margin = Math.max(margin, m);
      this.before[k] = Math.min(a.x, b.x) - m;
      this.after[k] = Math.max(a.x, b.x) + m;
      low[k] = Math.min(a.y, b.y);
      high[k] = Math.max(a.y, b.y);
    }
    this.margin = margin;
    this.sortedBefore = Float64Array.from(this.before).sort();
    const rank = (k: number) => {
      // The number of bounds below this edge's: a bound above a point's x has a rank above the
      // number of bounds at or below that x.
      let lo = 0;
      let hi = n;
      const value = this.before[k] as number;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if ((this.sortedBefore[mid] as number) < value) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    };
    const ordered = (ys: Float64Array) => {
      const order = Uint32Array.from({ length: n }, (_, k) => k).sort((p, q) => (ys[p] as number) - (ys[q] as number));
      return { ys: Float64Array.from(order, (k) => ys[k] as number), ranks: Uint32Array.from(order, rank) };
    };
    const lows = ordered(low);
    const highs = ordered(high);
    this.lows = lows.ys;
    this.highs = highs.ys;
    this.byLow = new PrefixRanks(lows.ranks, n + 1);
    this.byHigh = new PrefixRanks(highs.ranks, n + 1);
  }

  /** The number of edges that the ray from p surely crosses. */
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

/** The edges of one contour (edge k from point k to the next) by their bounding boxes. */
export class ContourEdges {
  private readonly tree: Flatbush | null;
  /** Built at the first point test; null for a contour with a coordinate that is not finite. */
  private sure: SureCrossings | null | undefined;

  constructor(private readonly contour: Contour) {
    const n = contour.length;
    this.tree = box_tree(n, (tree, k) => {
      const a = contour[k] as Point;
      const b = contour[(k + 1) % n] as Point;
      tree.add(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.max(a.x, b.x), Math.max(a.y, b.y));
    });
  }

  /** Numbers of the edges that come within `margin` of the box, ascending. */
  near(box: Box, margin: number): number[] {
    return boxes_near(this.tree, box, margin);
  }

  /**
   * Ray casting without a boundary rule, as `point_in_contour` does: the edges the ray surely
   * crosses are counted, and only the edges whose x range (widened by the rounding margin)
   * holds the point are tested one by one. A contour with many holes, each tested, thus costs
   * no pass over every edge a hole's ray passes.
   */
  contains(p: Point): boolean {
    if (this.sure === undefined) this.sure = all_finite(this.contour) ? new SureCrossings(this.contour) : null;
    const sure = this.sure;
    const n = this.contour.length;
    if (!sure || !this.tree) return this.walk_through(p);
    let inside = (sure.count(p) & 1) === 1;
    const reach = 2 * sure.margin;
    for (const k of this.tree.search(p.x - reach, p.y, p.x + reach, p.y)) {
      if (p.x < (sure.before[k] as number) || p.x > (sure.after[k] as number)) continue;
      if (ray_crosses(p, this.contour[(k + 1) % n] as Point, this.contour[k] as Point)) inside = !inside;
    }
    return inside;
  }

  /** Ray casting over the edges whose y range reaches the point: the others cannot cross the ray. */
  private walk_through(p: Point): boolean {
    const n = this.contour.length;
    let inside = false;
    for (const k of this.near({ minX: -Infinity, minY: p.y, maxX: Infinity, maxY: p.y }, 0)) {
      if (ray_crosses(p, this.contour[(k + 1) % n] as Point, this.contour[k] as Point)) inside = !inside;
    }
    return inside;
  }
}
