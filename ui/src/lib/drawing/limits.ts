// Bounds that keep one hostile or runaway drawing from hanging or exhausting the import worker.
// Entity visits count block contents once per insertion, so nested INSERT fan-out is bounded too.
export const MAX_ENTITY_VISITS = 1_000_000;
export const MAX_OUTLINE_POINTS = 4_000_000;
export const MAX_PREVIEW_POINTS = 2_000_000;

export function entity_cap_warning(fileName: string): string {
  return `${fileName} has more drawing entities than can be read; only the first ${MAX_ENTITY_VISITS.toLocaleString('en-US')} were used.`;
}

export function point_cap_warning(fileName: string): string {
  return `${fileName} has more outline points than can be read; only the first ${MAX_OUTLINE_POINTS.toLocaleString('en-US')} were used.`;
}

/**
 * The largest coordinate of an imported drawing in millimetres. Outlines are compared and
 * placed on a grid of thousandths of a millimetre, which doubles hold exactly only up to this
 * many thousandths; beyond it, areas, hashes and placements lose their meaning or overflow.
 */
export const MAX_COORDINATE_MM = Number.MAX_SAFE_INTEGER / 1000;

/** Why a value of a drawing cannot be used in millimetres. */
export type Unusable = 'not a finite number' | 'too large in millimetres';

/** Why a point in millimetres cannot be used, or null when it can. */
export function unusable_point(x: number, y: number): Unusable | null {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return 'not a finite number';
  return Math.abs(x) > MAX_COORDINATE_MM || Math.abs(y) > MAX_COORDINATE_MM ? 'too large in millimetres' : null;
}

/** Why a circle in millimetres cannot be used, or null when it can: all of it must lie within the coordinate limit. */
export function unusable_circle(x: number, y: number, radius: number): Unusable | null {
  if (![x, y, radius].every(Number.isFinite)) return 'not a finite number';
  const reach = Math.abs(radius);
  return Math.abs(x) + reach > MAX_COORDINATE_MM || Math.abs(y) + reach > MAX_COORDINATE_MM ? 'too large in millimetres' : null;
}

/**
 * The review warning for a value left out of a drawing: leaving it out changes the shape, so
 * the file, the place (`subject`), the value, why and what became of it are all named.
 */
export function left_out_warning(fileName: string, subject: string, what: string, why: Unusable, outcome: string): string {
  return `${fileName}: ${subject} has ${what} that is ${why}; ${outcome}.`;
}
