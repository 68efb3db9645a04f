/**
 * A static kd-tree over boxes (a point is a box of no size), split at the median of the boxes'
 * centres across the wider spread, with each node's bounds. Callers walk it with their own
 * tests: a slanted edge or a ray meets only the nodes it really passes, where an index of boxes
 * alone would hand back every box under a long edge's box.
 *
 * Nodes are numbered in depth-first order: node i's first child is i + 1, its second `second[i]`
 * (-1 for a leaf). A node holds the items `order[from[i]]` … `order[to[i] - 1]`.
 */
export class KdTree {
  readonly order: Uint32Array;
  readonly from: Uint32Array;
  readonly to: Uint32Array;
  readonly second: Int32Array;
  readonly minX: Float64Array;
  readonly minY: Float64Array;
  readonly maxX: Float64Array;
  readonly maxY: Float64Array;
  /** Nodes in use; 0 for a tree of no items. */
  readonly size: number;
  /** The deepest path from the root, in nodes: a walk never holds more pending nodes than this. */
  readonly depth: number;

  /**
   * `items` boxes, box k given by the arrays at k; every coordinate must be finite (callers
   * leave out boxes with a coordinate that is not). Leaves hold at most `leafSize` items.
   */
  constructor(
    items: number,
    boxMinX: Float64Array,
    boxMinY: Float64Array,
    boxMaxX: Float64Array,
    boxMaxY: Float64Array,
    leafSize = 8,
  ) {
    this.order = new Uint32Array(items);
    for (let k = 0; k < items; k += 1) this.order[k] = k;
    const capacity = items === 0 ? 0 : 2 * Math.ceil(items / Math.max(1, Math.floor(leafSize / 2))) + 1;
    this.from = new Uint32Array(capacity);
    this.to = new Uint32Array(capacity);
    this.second = new Int32Array(capacity);
    this.minX = new Float64Array(capacity);
    this.minY = new Float64Array(capacity);
    this.maxX = new Float64Array(capacity);
    this.maxY = new Float64Array(capacity);
    // Twice the centres: halving them would only cost a rounding.
    const cx = new Float64Array(items);
    const cy = new Float64Array(items);
    for (let k = 0; k < items; k += 1) {
      cx[k] = (boxMinX[k] as number) + (boxMaxX[k] as number);
      cy[k] = (boxMinY[k] as number) + (boxMaxY[k] as number);
    }
    let size = 0;
    let depth = 0;
    const build = (lo: number, hi: number, level: number): void => {
      const node = size;
      size += 1;
      depth = Math.max(depth, level);
      this.from[node] = lo;
      this.to[node] = hi;
      let x0 = Infinity;
      let y0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      let spreadX0 = Infinity;
      let spreadX1 = -Infinity;
      let spreadY0 = Infinity;
      let spreadY1 = -Infinity;
      for (let i = lo; i < hi; i += 1) {
        const k = this.order[i] as number;
        x0 = Math.min(x0, boxMinX[k] as number);
        y0 = Math.min(y0, boxMinY[k] as number);
        x1 = Math.max(x1, boxMaxX[k] as number);
        y1 = Math.max(y1, boxMaxY[k] as number);
        spreadX0 = Math.min(spreadX0, cx[k] as number);
        spreadX1 = Math.max(spreadX1, cx[k] as number);
        spreadY0 = Math.min(spreadY0, cy[k] as number);
        spreadY1 = Math.max(spreadY1, cy[k] as number);
      }
      this.minX[node] = x0;
      this.minY[node] = y0;
      this.maxX[node] = x1;
      this.maxY[node] = y1;
      if (hi - lo <= leafSize) {
        this.second[node] = -1;
        return;
      }
      const mid = (lo + hi) >>> 1;
      select(this.order, spreadX1 - spreadX0 >= spreadY1 - spreadY0 ? cx : cy, lo, hi - 1, mid);
      build(lo, mid, level + 1);
      this.second[node] = size;
      build(mid, hi, level + 1);
    };
    if (items > 0) build(0, items, 1);
    this.size = size;
    this.depth = depth;
  }
}

/**
 * Reorders `order[lo..hi]` so that the item at `nth` has the key it would have sorted, none
 * before it a larger key and none after it a smaller one (Hoare's selection).
 */
function select(order: Uint32Array, key: Float64Array, lo: number, hi: number, nth: number): void {
  while (hi > lo) {
    const pivot = key[order[(lo + hi) >>> 1] as number] as number;
    let i = lo;
    let j = hi;
    while (i <= j) {
      while ((key[order[i] as number] as number) < pivot) i += 1;
      while ((key[order[j] as number] as number) > pivot) j -= 1;
      if (i <= j) {
        const t = order[i] as number;
        order[i] = order[j] as number;
        order[j] = t;
        i += 1;
        j -= 1;
      }
    }
    if (nth <= j) hi = j;
    else if (nth >= i) lo = i;
    else return;
  }
}
