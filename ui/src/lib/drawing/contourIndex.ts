import Flatbush from 'flatbush';
import type { Box } from './contours';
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
 * A test of points against one contour, ray casting without a boundary rule: a walk of its
 * edges for a short contour, its edge index (built at the first test) for a long one.
 */
export function point_tester(contour: Contour): (p: Point) => boolean {
  if (contour.length <= INDEXED_POINTS) return (p) => point_in_contour(p, contour);
  let edges: ContourEdges | null = null;
  return (p) => (edges ??= new ContourEdges(contour)).contains(p);
}

/** Boxes in a static R-tree, so that a drawing with many holes finds each hole's neighbours without scanning all. */
export class BoxTree {
  private readonly tree: Flatbush | null;

  constructor(boxes: Box[]) {
    if (boxes.length === 0) {
      this.tree = null;
      return;
    }
    const tree = new Flatbush(boxes.length);
    for (const b of boxes) tree.add(b.minX, b.minY, b.maxX, b.maxY);
    tree.finish();
    this.tree = tree;
  }

  /**
   * Numbers of the boxes, in ascending order, that come within `margin` of the box. A box with a
   * coordinate that is not a number is always among them; callers test each one themselves.
   */
  near(box: Box, margin: number): number[] {
    if (!this.tree) return [];
    return this.tree.search(box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin).sort((a, b) => a - b);
  }
}

/** The edges of one contour (edge k from point k to the next) by their bounding boxes. */
export class ContourEdges {
  private readonly index: BoxTree;

  constructor(private readonly contour: Contour) {
    const n = contour.length;
    const boxes: Box[] = [];
    for (let k = 0; k < n; k += 1) {
      const a = contour[k] as Point;
      const b = contour[(k + 1) % n] as Point;
      boxes.push({ minX: Math.min(a.x, b.x), minY: Math.min(a.y, b.y), maxX: Math.max(a.x, b.x), maxY: Math.max(a.y, b.y) });
    }
    this.index = new BoxTree(boxes);
  }

  /** Numbers of the edges that come within `margin` of the box, ascending. */
  near(box: Box, margin: number): number[] {
    return this.index.near(box, margin);
  }

  /**
   * Ray casting without a boundary rule, as `point_in_contour` does, over only the edges whose
   * y range reaches the point: the others cannot cross the ray.
   */
  contains(p: Point): boolean {
    const n = this.contour.length;
    let inside = false;
    for (const k of this.index.near({ minX: -Infinity, minY: p.y, maxX: Infinity, maxY: p.y }, 0)) {
      if (ray_crosses(p, this.contour[(k + 1) % n] as Point, this.contour[k] as Point)) inside = !inside;
    }
    return inside;
  }
}
