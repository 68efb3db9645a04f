// SVG path data of layout outlines, filled by the even-odd rule so holes stay open.
import type { Point } from '../layout/geometry';

export interface OutlineRings {
  outer: readonly Point[];
  holes: readonly (readonly Point[])[];
}

export function ring_path(points: readonly Point[]): string {
  if (points.length === 0) return '';
  return `M ${points.map((point) => `${point.x} ${point.y}`).join(' L ')} Z`;
}

/** The outer ring and every hole as one path. */
export function outline_path(outline: OutlineRings): string {
  return [outline.outer, ...outline.holes].map(ring_path).filter(Boolean).join(' ');
}
