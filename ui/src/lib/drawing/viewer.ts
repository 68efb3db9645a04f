import type { Bounds } from './types';

export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 128;
export const WHEEL_STEP = 1.15;
export const BUTTON_STEP = 1.5;

export function clamp_zoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

/** The drawing's bounds padded on every side by 4% of the larger side. */
export function viewer_frame(bounds: Bounds): Bounds {
  const pad = 0.04 * Math.max(bounds.width, bounds.height);
  return { x: bounds.x - pad, y: bounds.y - pad, width: bounds.width + 2 * pad, height: bounds.height + 2 * pad };
}

/** The visible box at a zoom, centred on the frame and moved by the pan offset. */
export function viewer_box(frame: Bounds, zoom: number, pan: { x: number; y: number }): Bounds {
  const width = frame.width / zoom;
  const height = frame.height / zoom;
  return {
    x: frame.x + frame.width / 2 - width / 2 + pan.x,
    y: frame.y + frame.height / 2 - height / 2 + pan.y,
    width,
    height,
  };
}

export function zoom_label(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
