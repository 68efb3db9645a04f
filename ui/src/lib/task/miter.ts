// Mitred end cuts of a linear part row: validation and outline.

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

function round3(value: number): number {
  return Math.floor(value * 1000 + 0.5) / 1000;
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
  const tl = w * Math.tan((spec.leftAngleDeg * Math.PI) / 180);
  const tr = w * Math.tan((spec.rightAngleDeg * Math.PI) / 180);
  return [
    { x: Math.max(tl, 0), y: 0 },
    { x: length - Math.max(-tr, 0), y: 0 },
    { x: length - Math.max(tr, 0), y: w },
    { x: Math.max(-tl, 0), y: w },
  ];
}

export type MiterCheck = { ok: true; value: MiterSpec } | { ok: false; error: string };

export function miter_spec_of(data: RowData): MiterCheck {
  const label = typeof data.label === 'string' && data.label.trim() !== '' ? data.label : 'Part';
  const a = number_of(data.leftAngleDeg);
  const b = number_of(data.rightAngleDeg);
  if (!(Number.isFinite(a) && Number.isFinite(b) && Math.abs(a) < 90 && Math.abs(b) < 90)) {
    return { ok: false, error: `${label}: end angles must be between -90° and 90°, excluding ±90°.` };
  }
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
