// Hand edits of one sheet layout: moving and turning a placement, the zoom steps of the
// sheet drawing and the lock list that re-nesting keeps in place. Every coordinate an edit
// writes is rounded to the thousandth, like the coordinates the solver writes.

import { ring_bounds, type Box, type Point } from '../layout/geometry';

export type PlacementPoint = Point;
export type PlacementBounds = Box;

/** A placed part as a layout stores it; fields the page does not know travel along unchanged. */
export interface Placement {
  partDefinitionId?: string;
  partInstanceId: string;
  partName?: string;
  x: number;
  y: number;
  rotationDeg: number;
  outer: PlacementPoint[];
  holes: PlacementPoint[][];
  bounds: PlacementBounds;
  locked?: boolean;
  manuallyEdited?: boolean;
  [key: string]: unknown;
}

export interface LockedPlacementEntry {
  sheetDefinitionId: string;
  placement: Placement;
}

export const ZOOM_MAX = 8;
export const ZOOM_MIN = 0.25;
const ZOOM_STEP = 1.25;

export function zoom_in(zoom: number): number {
  return Math.min(ZOOM_MAX, zoom * ZOOM_STEP);
}

export function zoom_out(zoom: number): number {
  return Math.max(ZOOM_MIN, zoom / ZOOM_STEP);
}

/** Nearest thousandth, halves upward. */
export function round_thousandth(value: number): number {
  return Math.round(value * 1000) / 1000;
}

function mapped(placement: Placement, map: (point: PlacementPoint) => PlacementPoint) {
  const outer = (placement.outer ?? []).map(map);
  const holes = (placement.holes ?? []).map((hole) => hole.map(map));
  return { outer, holes, bounds: ring_bounds(outer) };
}

export function move_placement(placement: Placement, dx: number, dy: number): Placement {
  const shift = (point: PlacementPoint) => ({ x: round_thousandth(point.x + dx), y: round_thousandth(point.y + dy) });
  return {
    ...placement,
    ...mapped(placement, shift),
    x: round_thousandth(placement.x + dx),
    y: round_thousandth(placement.y + dy),
    manuallyEdited: true,
  };
}

/** Turns about the centre of the current bounds; sheets are drawn with y up, so 90 is counter-clockwise on screen. */
export function rotate_placement(placement: Placement, degrees: number): Placement {
  const b = placement.bounds;
  const cx = (b.minX + b.maxX) / 2;
  const cy = (b.minY + b.maxY) / 2;
  const a = (degrees * Math.PI) / 180;
  const cos = Math.cos(a);
  const sin = Math.sin(a);
  const turn = (point: PlacementPoint) => ({
    x: round_thousandth(cx + (point.x - cx) * cos - (point.y - cy) * sin),
    y: round_thousandth(cy + (point.x - cx) * sin + (point.y - cy) * cos),
  });
  const turned = mapped(placement, turn);
  const sum = placement.rotationDeg + degrees;
  return {
    ...placement,
    ...turned,
    x: turned.bounds.minX,
    y: turned.bounds.minY,
    // A full turn reads 0, never 360.
    rotationDeg: sum.toFixed(6) === '360.000000' ? 0 : (sum + 360) % 360,
    manuallyEdited: true,
  };
}

/** Whether two angles name the same orientation, to the millionth of a degree. */
function same_angle(a: number, b: number): boolean {
  const difference = (((a - b) % 360) + 360) % 360;
  return difference < 1e-6 || 360 - difference < 1e-6;
}

/**
 * The orientations a placed part may be turned to: the part's allowed rotations other than
 * the one it has. A part with one allowed rotation, or none known, cannot be turned.
 */
export function turn_targets(rotationDeg: number, allowed: readonly number[] | undefined): number[] {
  if (!allowed || allowed.length < 2) return [];
  const targets: number[] = [];
  for (const angle of allowed) {
    if (!Number.isFinite(angle) || same_angle(angle, rotationDeg)) continue;
    if (!targets.some((seen) => same_angle(seen, angle))) targets.push(angle);
  }
  return targets;
}

/** The counter-clockwise turn that brings a placement at `from` degrees to `to` degrees. */
export function turn_between(from: number, to: number): number {
  return (((to - from) % 360) + 360) % 360;
}

/** Whether a quarter turn counter-clockwise lands on an allowed orientation. */
export function quarter_turn_allowed(rotationDeg: number, allowed: readonly number[] | undefined): boolean {
  return turn_targets(rotationDeg, allowed).some((angle) => same_angle(angle, rotationDeg + 90));
}

/**
 * What re-nesting must keep: every placement the user locked or moved, in drawing order,
 * locked on the sheet definition it was cut from. Untouched placements are placed afresh.
 */
export function lock_list(sheetDefinitionId: string, placements: readonly Placement[]): LockedPlacementEntry[] {
  return placements
    .filter((placement) => placement.locked === true || placement.manuallyEdited === true)
    .map((placement) => ({ sheetDefinitionId, placement: { ...placement, locked: true } }));
}
