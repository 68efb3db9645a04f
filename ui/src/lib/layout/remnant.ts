// The largest free rectangle of a sheet that is worth keeping as a reusable remnant. The search
// runs on a coarse grid of the layout's own coordinates (at most 36 lines an axis) so it stays
// bounded however many parts the sheet holds.
import { EPS, point_in_polygon, polygons_conflict, ring_bounds, type Box, type Point } from './geometry';
import { prepared_sheet, type LayoutResult, type LayoutSheet } from './layoutCheck';

export interface RemnantPlacement {
  outer: readonly Point[];
  bounds?: { minX: number; minY: number; maxX: number; maxY: number };
}

export interface RemnantSheet extends LayoutSheet {
  sheetInstanceId?: string;
  placements?: readonly (RemnantPlacement & { partInstanceId: string })[];
}

export interface RemnantCandidate {
  id: string;
  sourceSheetInstanceId: string;
  geometryMm: { outer: Point[]; holes: Point[][] };
  widthMm: number;
  heightMm: number;
  areaMm2: number;
}

const MAX_GRID_LINES = 36;
const MIN_SIDE_MM = 100;
const MIN_AREA_MM2 = 10_000;

function round_thousandths(value: number): number {
  return Math.round(value * 1000) / 1000;
}

/** Distinct sorted values, thinned to 36 evenly spread ones when there are more. */
function grid_lines(values: readonly number[]): number[] {
  const distinct = [...new Set(values.filter(Number.isFinite).map(round_thousandths))].sort((a, b) => a - b);
  const n = distinct.length;
  if (n <= MAX_GRID_LINES) return distinct;
  const picked: number[] = [];
  for (let i = 0; i < MAX_GRID_LINES; i += 1) {
    const value = distinct[Math.round((i * (n - 1)) / (MAX_GRID_LINES - 1))]!;
    if (picked[picked.length - 1] !== value) picked.push(value);
  }
  return picked;
}

function inside_box(box: Box, x: number, y: number): boolean {
  // Widened past the tolerance of the boundary test, so a point the outline counts as on
  // its edge is never skipped.
  const widen = 1e-6;
  return x >= box.minX - widen && x <= box.maxX + widen && y >= box.minY - widen && y <= box.maxY + widen;
}

export function remnant_candidate(result: LayoutResult, sheet: RemnantSheet): RemnantCandidate | null {
  if (result.solver?.invariantsValid !== true || result.solver?.status === 'cancelled') return null;
  const outer = sheet.geometry?.outer ?? [];
  const holes = sheet.geometry?.holes ?? [];
  const placements = sheet.placements ?? [];
  const rings = placements.map((placement) => placement.outer ?? []);
  const boxes = rings.map(ring_bounds);

  const xValues: number[] = [];
  const yValues: number[] = [];
  for (const contour of [outer, ...holes]) {
    for (const point of contour) {
      xValues.push(point.x);
      yValues.push(point.y);
    }
  }
  placements.forEach((placement, index) => {
    const bounds = placement.bounds ?? boxes[index]!;
    xValues.push(bounds.minX, bounds.maxX);
    yValues.push(bounds.minY, bounds.maxY);
  });
  const xs = grid_lines(xValues);
  const ys = grid_lines(yValues);
  if (xs.length < 2 || ys.length < 2) return null;

  const columns = xs.length - 1;
  const rows = ys.length - 1;
  const holeBoxes = holes.map(ring_bounds);
  const free = new Uint8Array(columns * rows);
  for (let r = 0; r < rows; r += 1) {
    const cy = (ys[r]! + ys[r + 1]!) / 2;
    for (let c = 0; c < columns; c += 1) {
      const cx = (xs[c]! + xs[c + 1]!) / 2;
      let open = point_in_polygon(outer, cx, cy);
      for (let h = 0; open && h < holes.length; h += 1) {
        if (inside_box(holeBoxes[h]!, cx, cy) && point_in_polygon(holes[h]!, cx, cy)) open = false;
      }
      for (let p = 0; open && p < rings.length; p += 1) {
        if (inside_box(boxes[p]!, cx, cy) && point_in_polygon(rings[p]!, cx, cy)) open = false;
      }
      free[r * columns + c] = open ? 1 : 0;
    }
  }

  const prepared = prepared_sheet(sheet);
  const passes_check = (ring: Point[], box: Box) =>
    prepared.contains(ring, box, 0) && rings.every((other, index) => !polygons_conflict(ring, box, other, boxes[index]!, 0));

  let best: RemnantCandidate | null = null;
  const open = new Uint8Array(columns);
  for (let r0 = 0; r0 < rows; r0 += 1) {
    open.fill(1);
    for (let r1 = r0; r1 < rows; r1 += 1) {
      for (let c = 0; c < columns; c += 1) open[c] = open[c]! & free[r1 * columns + c]!;
      for (let c0 = 0; c0 < columns; ) {
        if (!open[c0]) {
          c0 += 1;
          continue;
        }
        let c1 = c0;
        while (c1 < columns && open[c1]) c1 += 1;
        const x0 = xs[c0]!;
        const x1 = xs[c1]!;
        const y0 = ys[r0]!;
        const y1 = ys[r1 + 1]!;
        const width = x1 - x0;
        const height = y1 - y0;
        const area = width * height;
        // Only a strictly larger rectangle can replace the first one found of an area.
        if (
          width >= MIN_SIDE_MM - EPS &&
          height >= MIN_SIDE_MM - EPS &&
          area >= MIN_AREA_MM2 - EPS &&
          (best === null || area > best.areaMm2)
        ) {
          const ring = [
            { x: x0, y: y0 },
            { x: x1, y: y0 },
            { x: x1, y: y1 },
            { x: x0, y: y1 },
          ];
          if (passes_check(ring, { minX: x0, minY: y0, maxX: x1, maxY: y1 })) {
            const sheetId = sheet.sheetInstanceId ?? '';
            best = {
              id: `remnant-${sheetId}-${c0}-${r0}-${c1}-${r1}`,
              sourceSheetInstanceId: sheetId,
              geometryMm: { outer: ring, holes: [] },
              widthMm: width,
              heightMm: height,
              areaMm2: area,
            };
          }
        }
        c0 = c1;
      }
    }
  }
  return best;
}
