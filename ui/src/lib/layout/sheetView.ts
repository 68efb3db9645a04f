// Where a sheet's coordinates land on a drawing. A sheet layout is drawn as its parts were drawn
// in CAD and as the machine cuts it from the nested DXF: x to the right, y up, the sheet's origin
// at its lower left. Screens, SVG and the PDF page model count y downwards, so every drawing of a
// sheet (page, editor, thumbnails, PDF, SVG) places its points through here. Stored coordinates
// are never changed by it; texts are placed at a drawn point and stay upright.
import type { Box, Point } from './geometry';

/** The downward drawing y of a sheet y, on a sheet `height` high. */
export function drawn_y(y: number, height: number): number {
  return height - y;
}

export function drawn_point(point: Point, height: number): Point {
  return { x: point.x, y: drawn_y(point.y, height) };
}

export function drawn_ring(ring: readonly Point[], height: number): Point[] {
  return ring.map((point) => drawn_point(point, height));
}

/** The drawn centre of a box given in sheet coordinates. */
export function drawn_centre(box: Box, height: number): Point {
  return { x: (box.minX + box.maxX) / 2, y: drawn_y((box.minY + box.maxY) / 2, height) };
}

/** A movement on the drawing (y down) as the same movement on the sheet (y up). */
export function sheet_movement(dx: number, dy: number): Point {
  return { x: dx, y: -dy };
}

export interface Window {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * The drawing's view box of a window given on the sheet: `x`, `y` its lower left corner in
 * sheet coordinates. The window's top edge becomes the view box's first row.
 */
export function drawn_window(window: Window, height: number): Window {
  return { x: window.x, y: drawn_y(window.y + window.h, height), w: window.w, h: window.h };
}
