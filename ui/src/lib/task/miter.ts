// Mitred end cuts of a linear part row: validation, outline, the allowances a mitred part
// takes from a bar, its caption and its drawing. The arithmetic follows the desktop
// program's step for step (degrees to radians by one multiplication, the same rounding),
// so page and program agree to the last digit.

export interface MiterSpec {
  leftAngleDeg: number;
  rightAngleDeg: number;
  profileWidth: number;
  lengthBasis: 'overall';
}

export interface MiterPoint {
  x: number;
  y: number;
}

type RowData = Record<string, unknown>;

function number_of(value: unknown): number {
  if (value === undefined || value === null) return 0;
  if (typeof value === 'number') return value;
  const text = String(value).trim();
  return text === '' ? 0 : Number(text);
}

const DEGREES_TO_RADIANS = Math.PI / 180;

/** Rounds half up to 3 decimal places. */
function round3(value: number): number {
  return Math.floor(value * 1000 + 0.5) / 1000;
}

function ceil3(value: number): number {
  return Math.ceil(value * 1000) / 1000;
}

/**
 * The four corners of a mitred part of overall length L. The edge y = 0 is the marked reference
 * edge; with y drawn downwards a positive angle slopes like "/" and a negative one like "\".
 */
export function miter_outline(
  length: number,
  spec: Pick<MiterSpec, 'leftAngleDeg' | 'rightAngleDeg' | 'profileWidth'>,
): MiterPoint[] {
  const w = spec.profileWidth;
  const tl = w * Math.tan(spec.leftAngleDeg * DEGREES_TO_RADIANS);
  const tr = w * Math.tan(spec.rightAngleDeg * DEGREES_TO_RADIANS);
  return [
    { x: Math.max(tl, 0), y: 0 },
    { x: length - Math.max(-tr, 0), y: 0 },
    { x: length - Math.max(tr, 0), y: w },
    { x: Math.max(-tl, 0), y: w },
  ];
}

export type MiterCheck = { ok: true; value: MiterSpec } | { ok: false; error: string };

function miter_label(data: RowData): string {
  return typeof data.label === 'string' && data.label.trim() !== '' ? data.label : 'Part';
}

export type MiterAngles = { ok: true; left: number; right: number } | { ok: false; error: string };

/** The two end angles of a row, or the message when either lies outside -90° … 90°. */
export function miter_angles_of(data: RowData): MiterAngles {
  const left = number_of(data.leftAngleDeg);
  const right = number_of(data.rightAngleDeg);
  if (!(Number.isFinite(left) && Number.isFinite(right) && Math.abs(left) < 90 && Math.abs(right) < 90)) {
    return { ok: false, error: `${miter_label(data)}: end angles must be between -90° and 90°, excluding ±90°.` };
  }
  return { ok: true, left, right };
}

export function miter_spec_of(data: RowData): MiterCheck {
  const label = miter_label(data);
  const angles = miter_angles_of(data);
  if (!angles.ok) return angles;
  const { left: a, right: b } = angles;
  const w = number_of(data.profileWidth);
  const angled = a !== 0 || b !== 0;
  if (!Number.isFinite(w) || w < 0 || (angled && w <= 0)) {
    return { ok: false, error: `${label}: enter a positive profile width in the cutting plane.` };
  }
  const outline = miter_outline(round3(number_of(data.length)), { leftAngleDeg: a, rightAngleDeg: b, profileWidth: w });
  const [p0, p1, p2, p3] = outline as [MiterPoint, MiterPoint, MiterPoint, MiterPoint];
  if (angled && (p1.x - p0.x <= 1e-6 || p2.x - p3.x <= 1e-6)) {
    return { ok: false, error: `${label}: the end cuts intersect. Increase overall length or reduce width/angles.` };
  }
  return { ok: true, value: { leftAngleDeg: a, rightAngleDeg: b, profileWidth: w, lengthBasis: 'overall' } };
}

export interface MiterAllowances {
  left: number;
  right: number;
  separation: number;
  /** The square blank one mitred part takes from a bar, kerf included. */
  consumedLength: number;
}

function end_allowance(angleDeg: number, kerf: number): number {
  return angleDeg === 0 ? 0 : ceil3(kerf / Math.cos(angleDeg * DEGREES_TO_RADIANS));
}

export function miter_allowances(
  length: number,
  spec: Pick<MiterSpec, 'leftAngleDeg' | 'rightAngleDeg'>,
  kerf: number,
): MiterAllowances {
  const left = end_allowance(spec.leftAngleDeg, kerf);
  const right = end_allowance(spec.rightAngleDeg, kerf);
  const separation = ceil3(kerf);
  return { left, right, separation, consumedLength: round3(round3(length) + left + right + separation) };
}

/** A result piece as the drawings see it: its overall length and, when mitred, its end cuts. */
export interface MiterPiece {
  length: number;
  miter?: Pick<MiterSpec, 'leftAngleDeg' | 'rightAngleDeg' | 'profileWidth'> | null;
}

/**
 * SVG points of a piece drawn at (x, y): the mitred outline when its end cuts have a width,
 * else a plain bar; along the bar by `scale`, across it stretched to `height`.
 */
export function miter_outline_points(piece: MiterPiece, x: number, y: number, height: number, scale = 1): string {
  const miter = piece.miter;
  const mitred = miter !== null && miter !== undefined && miter.profileWidth > 0;
  const outline = mitred
    ? miter_outline(piece.length, miter)
    : [
        { x: 0, y: 0 },
        { x: piece.length, y: 0 },
        { x: piece.length, y: 1 },
        { x: 0, y: 1 },
      ];
  const w = mitred ? miter.profileWidth : 1;
  return outline.map((point) => `${(x + point.x) * scale},${y + (point.y / w) * height}`).join(' ');
}

function end_caption(angle: number): string {
  if (angle === 0) return 'Square';
  return `${String(Math.abs(angle))}° ${angle > 0 ? '/' : '\\'}`;
}

/** "Left 30° \ · Right Square · Overall length · Width 40"; empty without a specification. */
export function miter_caption(
  spec: Pick<MiterSpec, 'leftAngleDeg' | 'rightAngleDeg' | 'profileWidth'> | null | undefined,
): string {
  if (!spec) return '';
  return `Left ${end_caption(spec.leftAngleDeg)} · Right ${end_caption(spec.rightAngleDeg)} · Overall length · Width ${String(spec.profileWidth)}`;
}
