// SVG path data of sheet layout outlines, filled by the even-odd rule so holes stay open.
import type { Point } from '../layout/geometry';
import { drawn_point } from '../layout/sheetView';

export interface OutlineRings {
  outer: readonly Point[];
  holes: readonly (readonly Point[])[];
}

function ring_path(points: readonly Point[], height: number): string {
  if (points.length === 0) return '';
  return `M ${points
    .map((point) => {
      const drawn = drawn_point(point, height);
      return `${drawn.x} ${drawn.y}`;
    })
    .join(' L ')} Z`;
}

/** The outer ring and every hole as one path, drawn on a sheet `height` high (y up on screen). */
export function sheet_outline_path(outline: OutlineRings, height: number): string {
  return [outline.outer, ...outline.holes].map((ring) => ring_path(ring, height)).filter(Boolean).join(' ');
}
