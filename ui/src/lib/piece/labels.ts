// The texts drawn on and beside layout pieces.
import type { PlacementBounds } from './placementEdit';

const LOCALE_3 = new Intl.NumberFormat(undefined, { maximumFractionDigits: 3 });

/** A value with at most three decimals, plain (for tooltips). */
export function plain3(value: number): string {
  return String(Math.round(value * 1000) / 1000);
}

/** A value with at most three decimals and the locale's digit grouping (for drawn text). */
export function grouped3(value: number): string {
  return Number.isFinite(value) ? LOCALE_3.format(value) : String(value);
}

export function bounds_size(bounds: PlacementBounds): { w: number; h: number } {
  return { w: bounds.maxX - bounds.minX, h: bounds.maxY - bounds.minY };
}

/** Names longer than 18 characters keep their first 16 and an ellipsis. */
export function short_part_name(name: string): string {
  return name.length > 18 ? `${name.slice(0, 16)}…` : name;
}

/**
 * The font size of a two-line label inside a w × h box: at most `cap`, small enough that the
 * longer line fits 85% of the width and the two lines fit the height.
 */
export function label_font_size(cap: number, w: number, h: number, lines: readonly string[]): number {
  const longest = Math.max(1, ...lines.map((line) => line.length));
  return Math.min(cap, (w * 0.85) / (0.6 * longest), h / 3);
}
