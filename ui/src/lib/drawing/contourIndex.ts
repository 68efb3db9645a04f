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

/** The edges of one contour (edge k from point k to the next) by their bounding boxes. */
export class ContourEdges {
  private readonly tree: Flatbush | null;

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
   * Ray casting without a boundary rule, as `point_in_contour` does, over only the edges whose
   * y range reaches the point: the others cannot cross the ray.
   */
  contains(p: Point): boolean {
    const n = this.contour.length;
    let inside = false;
    for (const k of this.near({ minX: -Infinity, minY: p.y, maxX: Infinity, maxY: p.y }, 0)) {
      if (ray_crosses(p, this.contour[(k + 1) % n] as Point, this.contour[k] as Point)) inside = !inside;
    }
    return inside;
  }
}
