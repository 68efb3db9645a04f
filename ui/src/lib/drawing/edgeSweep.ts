import { OrderedSet } from 'js-sdsl';
import { orient2d } from 'robust-predicates';

/**
 * Edges by the coordinates of their two ends: edge k runs from (ax[k], ay[k]) to (bx[k], by[k]).
 * Held in flat arrays so that outlines of a million edges cost no object per edge.
 */
export interface EdgeList {
  ax: Float64Array;
  ay: Float64Array;
  bx: Float64Array;
  by: Float64Array;
  length: number;
}

/** A test on two edges, by number. */
export type EdgePairTest = (p: number, q: number) => boolean;

/**
 * "meet": some pair that `allowed` accepts passes `meets`. "clear": none does. "unsure": the
 * edges are too degenerate for the sweep to tell (two of them cross where `meets` says they do
 * not, or edges that are not compared cross each other), so the caller compares every pair.
 */
export type SweepVerdict = 'meet' | 'clear' | 'unsure';

/**
 * Distance in x within which `meets` may still see an edge end on another edge whose x range
 * does not reach it: the meeting tolerance with room to spare.
 */
const NEAR = 2e-7;

/** Stands for the event point in searches of the sweep line: it sorts just below every edge it lies on. */
const PROBE = -1;

/**
 * Whether any two edges accepted by `allowed` pass `meets`, found by a sweep along x in
 * O(n log n): a sweep line ordered by exact orientation tests, on which every pair of edges that
 * come within two places of each other is compared, and every point where edges start or end is
 * checked for all edges through it. `meets` must hold for edges that share a point and may hold
 * for edges that nearly do (within a tolerance below NEAR); the near misses that a sweep by
 * exact positions cannot see, an edge end just beyond another edge's x range, are compared
 * first. Every coordinate must be finite.
 */
export function sweep_edges_meet(edges: EdgeList, allowed: EdgePairTest, meets: EdgePairTest): SweepVerdict {
  const n = edges.length;
  // Each edge with its ends in sweep order: l before r by x, then by y.
  const lx = new Float64Array(n);
  const ly = new Float64Array(n);
  const rx = new Float64Array(n);
  const ry = new Float64Array(n);
  for (let k = 0; k < n; k += 1) {
    const ax = edges.ax[k] as number;
    const ay = edges.ay[k] as number;
    const bx = edges.bx[k] as number;
    const by = edges.by[k] as number;
    const aFirst = ax < bx || (ax === bx && ay <= by);
    lx[k] = aFirst ? ax : bx;
    ly[k] = aFirst ? ay : by;
    rx[k] = aFirst ? bx : ax;
    ry[k] = aFirst ? by : ay;
  }
  const isPoint = (k: number) => lx[k] === rx[k] && ly[k] === ry[k];
  const starts = Uint32Array.from({ length: n }, (_, k) => k).sort(
    (p, q) => (lx[p] as number) - (lx[q] as number) || (ly[p] as number) - (ly[q] as number),
  );
  const ends = Uint32Array.from({ length: n }, (_, k) => k)
    .filter((k) => !isPoint(k))
    .sort((p, q) => (rx[p] as number) - (rx[q] as number) || (ry[p] as number) - (ry[q] as number));
  if (near_ends_meet(edges, starts, ends, allowed, meets)) return 'meet';

  let probeX = 0;
  let probeY = 0;
  /** Where a point lies against edge s, active at the point's x: 1 above, -1 below, 0 on. */
  const side = (x: number, y: number, s: number): number => {
    if (lx[s] === rx[s]) return y < (ly[s] as number) ? -1 : y > (ry[s] as number) ? 1 : 0;
    // The library's orient2d is negative when the three points turn counter-clockwise.
    const o = orient2d(lx[s] as number, ly[s] as number, rx[s] as number, ry[s] as number, x, y);
    return o < 0 ? 1 : o > 0 ? -1 : 0;
  };
  /**
   * Where g lies against f, g having started no earlier: decided where g starts, and where it
   * starts on f, by the way the two leave that point. A vertical edge lies at the sweep point as
   * the sweep climbs it, so above what leaves its points to the right.
   */
  const order_after = (f: number, g: number): number => {
    const s = side(lx[g] as number, ly[g] as number, f);
    if (s !== 0) return s;
    const fVertical = lx[f] === rx[f];
    const gVertical = lx[g] === rx[g];
    if (fVertical) return gVertical ? Math.sign(g - f) : -1;
    if (gVertical) return 1;
    const d = side(rx[g] as number, ry[g] as number, f);
    return d !== 0 ? d : Math.sign(g - f);
  };
  const compare = (a: number, b: number): number => {
    if (a === b) return 0;
    if (a === PROBE) return side(probeX, probeY, b) > 0 ? 1 : -1;
    if (b === PROBE) return side(probeX, probeY, a) > 0 ? -1 : 1;
    const aFirst = (lx[a] as number) < (lx[b] as number) || (lx[a] === lx[b] && (ly[a] as number) <= (ly[b] as number));
    return aFirst ? -order_after(a, b) : order_after(b, a);
  };

  const orient_sign = (px: number, py: number, qx: number, qy: number, x: number, y: number) =>
    Math.sign(orient2d(px, py, qx, qy, x, y));
  const within = (s: number, x: number, y: number) =>
    x >= (lx[s] as number) && x <= (rx[s] as number) && y >= Math.min(ly[s] as number, ry[s] as number) && y <= Math.max(ly[s] as number, ry[s] as number);
  /** 2 when the closed edges cross at one point inside both, 1 when they share a point otherwise, 0 when apart. */
  const contact = (p: number, q: number): number => {
    if (
      (rx[p] as number) < (lx[q] as number) ||
      (rx[q] as number) < (lx[p] as number) ||
      Math.max(ly[p] as number, ry[p] as number) < Math.min(ly[q] as number, ry[q] as number) ||
      Math.max(ly[q] as number, ry[q] as number) < Math.min(ly[p] as number, ry[p] as number)
    ) {
      return 0;
    }
    const o1 = orient_sign(lx[p] as number, ly[p] as number, rx[p] as number, ry[p] as number, lx[q] as number, ly[q] as number);
    const o2 = orient_sign(lx[p] as number, ly[p] as number, rx[p] as number, ry[p] as number, rx[q] as number, ry[q] as number);
    const o3 = orient_sign(lx[q] as number, ly[q] as number, rx[q] as number, ry[q] as number, lx[p] as number, ly[p] as number);
    const o4 = orient_sign(lx[q] as number, ly[q] as number, rx[q] as number, ry[q] as number, rx[p] as number, ry[p] as number);
    if (o1 * o2 < 0 && o3 * o4 < 0) return 2;
    const touch =
      (o1 === 0 && within(p, lx[q] as number, ly[q] as number)) ||
      (o2 === 0 && within(p, rx[q] as number, ry[q] as number)) ||
      (o3 === 0 && within(q, lx[p] as number, ly[p] as number)) ||
      (o4 === 0 && within(q, rx[p] as number, ry[p] as number));
    return touch ? 1 : 0;
  };
  /** Compares one pair; a verdict ends the sweep. */
  const examine = (p: number, q: number): SweepVerdict | null => {
    if (allowed(p, q)) {
      if (meets(p, q)) return 'meet';
      return contact(p, q) > 0 ? 'unsure' : null;
    }
    return contact(p, q) === 2 ? 'unsure' : null;
  };

  const line = new OrderedSet<number>([], compare);
  const lineEnd = line.end();
  const seen = new Int32Array(n).fill(-1);
  const opening: number[] = [];
  const points: number[] = [];
  const closing: number[] = [];
  const here: number[] = [];
  const window: number[] = [];
  const beside: number[] = [];
  let i = 0;
  let j = 0;
  for (let event = 0; i < n || j < ends.length; event += 1) {
    let x: number;
    let y: number;
    const start = i < n ? (starts[i] as number) : -1;
    const end = j < ends.length ? (ends[j] as number) : -1;
    if (start >= 0 && (end < 0 || (lx[start] as number) < (rx[end] as number) || (lx[start] === rx[end] && (ly[start] as number) <= (ry[end] as number)))) {
      x = lx[start] as number;
      y = ly[start] as number;
    } else {
      x = rx[end] as number;
      y = ry[end] as number;
    }
    opening.length = 0;
    points.length = 0;
    closing.length = 0;
    for (; i < n && lx[starts[i] as number] === x && ly[starts[i] as number] === y; i += 1) {
      const s = starts[i] as number;
      (isPoint(s) ? points : opening).push(s);
    }
    for (; j < ends.length && rx[ends[j] as number] === x && ry[ends[j] as number] === y; j += 1) closing.push(ends[j] as number);
    probeX = x;
    probeY = y;

    // Every pair of edges through this point meets here. (Iterators are moved back and forth
    // rather than copied: each copy costs objects, and a sweep makes millions of steps.)
    here.length = 0;
    const at = line.lowerBound(PROBE);
    for (; !at.equals(lineEnd) && side(x, y, at.pointer) === 0; at.next()) {
      seen[at.pointer] = event;
      here.push(at.pointer);
    }
    for (const s of closing) if (seen[s] !== event) return 'unsure';
    const through = here.length;
    for (const s of opening) here.push(s);
    for (const s of points) here.push(s);
    for (let b = 1; b < here.length; b += 1) {
      for (let a = 0; a < b; a += 1) {
        if (allowed(here[a] as number, here[b] as number)) return meets(here[a] as number, here[b] as number) ? 'meet' : 'unsure';
      }
    }

    // An outline passes most of its vertices one edge in, one edge out, with no other edge
    // through the point: the edge going out takes the place of the edge coming in.
    let replaced = false;
    if (through === 1 && closing.length === 1 && opening.length === 1 && points.length === 0) {
      at.pre();
      replaced = line.updateKeyByIterator(at, opening[0] as number);
    }
    if (!replaced) {
      for (const s of closing) if (!line.eraseElementByKey(s)) return 'unsure';
      for (const s of opening) line.insert(s);
    }
    const first = replaced ? at : line.lowerBound(PROBE);

    // The edges now through this point with two neighbours on either side: every pair that has
    // come within two places of each other is among them.
    window.length = 0;
    const bottom = line.front();
    let down = 0;
    for (; down < 2 && bottom !== undefined && (first.equals(lineEnd) || first.pointer !== bottom); down += 1) {
      window.push(first.pre().pointer);
    }
    window.reverse();
    for (let k = 0; k < down; k += 1) first.next();
    const lower = window.length;
    for (; !first.equals(lineEnd) && side(x, y, first.pointer) === 0; first.next()) window.push(first.pointer);
    const upper = window.length;
    for (let k = 0; k < 2 && !first.equals(lineEnd); k += 1, first.next()) window.push(first.pointer);
    for (let b = 1; b < window.length; b += 1) {
      for (let a = Math.max(0, b - 2); a < b; a += 1) {
        // Where an edge took another's place, only the pairs with the new edge are new.
        if (replaced && a !== lower && b !== lower) continue;
        const verdict = examine(window[a] as number, window[b] as number);
        if (verdict) return verdict;
      }
    }
    // A zero-length edge never joins the line; it is compared with the edges beside its point.
    beside.length = 0;
    for (let k = 0; k < window.length; k += 1) if (k < lower || k >= upper) beside.push(window[k] as number);
    for (const p of points) {
      for (const q of beside) {
        const verdict = examine(p, q);
        if (verdict) return verdict;
      }
    }
  }
  return 'clear';
}

/**
 * Edge ends that lie within the meeting tolerance beyond the x range of another edge (but inside
 * its widened y range): compared directly, since the sweep never holds both edges at once. Every
 * end is found in `starts` (edges by their first end in sweep order) or `ends` (by their last);
 * both lists are walked in step with the ends being looked up, which come in the same order.
 */
function near_ends_meet(
  edges: EdgeList,
  starts: Uint32Array,
  ends: Uint32Array,
  allowed: EdgePairTest,
  meets: EdgePairTest,
): boolean {
  const { ax, ay, bx, by } = edges;
  const aFirst = (k: number) => (ax[k] as number) < (bx[k] as number) || (ax[k] === bx[k] && (ay[k] as number) <= (by[k] as number));
  const sorted_ends = (order: Uint32Array, first: boolean) => {
    const xs = new Float64Array(order.length);
    const ys = new Float64Array(order.length);
    for (let m = 0; m < order.length; m += 1) {
      const k = order[m] as number;
      const useA = aFirst(k) === first;
      xs[m] = useA ? (ax[k] as number) : (bx[k] as number);
      ys[m] = useA ? (ay[k] as number) : (by[k] as number);
    }
    return { order, xs, ys };
  };
  const lists = [sorted_ends(starts, true), sorted_ends(ends, false)];
  for (const queries of lists) {
    for (const targets of lists) {
      const { order, xs, ys } = targets;
      const count = order.length;
      let from = 0;
      for (let qm = 0; qm < queries.order.length; qm += 1) {
        const s = queries.order[qm] as number;
        const qx = queries.xs[qm] as number;
        const yLow = Math.min(ay[s] as number, by[s] as number) - 2 * NEAR;
        const yHigh = Math.max(ay[s] as number, by[s] as number) + 2 * NEAR;
        while (from < count && (xs[from] as number) < qx - NEAR) from += 1;
        let m = from;
        while (m < count && (xs[m] as number) <= qx + NEAR) {
          // Entries of one x are sorted by y: only those within the edge's y range are looked at.
          const gx = xs[m] as number;
          let groupEnd = m + 1;
          if (groupEnd < count && xs[groupEnd] === gx) {
            groupEnd = search(xs, gx, groupEnd, count, true);
            m = search(ys, yLow, m, groupEnd, false);
          }
          for (; m < groupEnd && (ys[m] as number) <= yHigh; m += 1) {
            const t = order[m] as number;
            if (t !== s && (ys[m] as number) >= yLow && allowed(s, t) && meets(s, t)) return true;
          }
          m = groupEnd;
        }
      }
    }
  }
  return false;
}

/**
 * First position in [from, to) of the ascending values whose value is not below `value` (or,
 * with `after`, above it).
 */
function search(values: Float64Array, value: number, from: number, to: number, after: boolean): number {
  let lo = from;
  let hi = to;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const v = values[mid] as number;
    if (v < value || (after && v === value)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
