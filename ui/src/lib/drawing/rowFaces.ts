import { miter_outline, type MiterPoint } from '../task/miter';
import type { Bounds, DrawingPreview, PreviewPath, PreviewText, TextAnchor } from './types';
import { file_extension } from '../fileNames';

export interface Face {
  code: string;
  name: string;
  drawing: DrawingPreview;
}

type RowData = Record<string, unknown>;

const FACE_NAMES: Record<string, string> = { v: 'Front', h: 'Back', o: 'Top', u: 'Bottom', dxf: 'Drawing' };

const is_object = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function bounds_of(value: unknown): Bounds | null {
  if (!is_object(value)) return null;
  const { x, y, width, height } = value;
  if (!finite(x) || !finite(y) || !finite(width) || !finite(height) || width <= 0 || height <= 0) return null;
  return { x, y, width, height };
}

function text_of(value: unknown): PreviewText | null {
  if (!is_object(value)) return null;
  const lines = Array.isArray(value.lines) ? value.lines.filter((l): l is string => typeof l === 'string') : [];
  const matrix = value.matrix;
  if (!lines.some((l) => l.trim() !== '')) return null;
  if (!Array.isArray(matrix) || matrix.length !== 6 || !matrix.every(finite)) return null;
  if (!finite(value.height) || value.height <= 0) return null;
  const anchor: TextAnchor = value.anchor === 'middle' || value.anchor === 'end' ? value.anchor : 'start';
  const layer = typeof value.layer === 'string' ? value.layer.trim() : '';
  return { layer, lines, height: value.height, anchor, matrix: matrix as PreviewText['matrix'] };
}

function face_of(entry: unknown): Face | null {
  if (!is_object(entry)) return null;
  const paths: PreviewPath[] = [];
  for (const p of Array.isArray(entry.paths) ? entry.paths : []) {
    if (!is_object(p) || typeof p.d !== 'string' || p.d.trim() === '') continue;
    const layer = typeof p.layer === 'string' ? p.layer.trim() : '';
    paths.push({ d: p.d, filled: p.filled === true, layer: layer || 'Outline' });
  }
  const bounds = bounds_of(entry.bounds);
  if (paths.length === 0 || !bounds) return null;
  const texts = (Array.isArray(entry.texts) ? entry.texts : []).map(text_of).filter((t): t is PreviewText => t !== null);
  const code = entry.code === undefined || entry.code === null ? '' : String(entry.code);
  const ownName = typeof entry.name === 'string' ? entry.name.trim() : '';
  const layers: string[] = [];
  for (const layer of [...paths.map((p) => p.layer), ...texts.map((t) => t.layer)]) {
    if (layer !== '' && !layers.includes(layer)) layers.push(layer);
  }
  const omitted = Array.isArray(entry.omitted) ? entry.omitted.filter((o): o is string => typeof o === 'string') : [];
  return { code, name: ownName || FACE_NAMES[code] || 'Drawing', drawing: { paths, texts, layers, bounds, omitted } };
}

/** The row's imported outline (millimetres) as a drawing with y pointing down, or null. */
export function row_outline(data: RowData): DrawingPreview | null {
  const geometry = data.geometryMm;
  if (!is_object(geometry)) return null;
  const contour = (value: unknown): Array<{ x: number; y: number }> =>
    (Array.isArray(value) ? value : [])
      .filter((p): p is { x: number; y: number } => is_object(p) && finite(p.x) && finite(p.y))
      .map((p) => ({ x: p.x, y: -p.y + 0 }));
  const outer = contour(geometry.outer);
  if (outer.length < 3) return null;
  const holes = (Array.isArray(geometry.holes) ? geometry.holes : []).map(contour).filter((h) => h.length >= 3);
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const c of [outer, ...holes]) {
    for (const p of c) {
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    }
  }
  const width = maxX - minX;
  const height = maxY - minY;
  if (width <= 0 && height <= 0) return null;
  const d = [outer, ...holes]
    .map((c) => c.map((p, i) => `${i === 0 ? 'M' : ' L'} ${p.x} ${p.y}`).join('') + ' Z')
    .join(' ');
  return {
    paths: [{ d, filled: true, layer: 'Outline' }],
    texts: [],
    layers: ['Outline'],
    bounds: { x: minX, y: minY, width, height },
    omitted: [],
  };
}

/** The drawings a row can show: its saved source preview faces, else its imported outline. */
export function row_faces(data: RowData): Face[] {
  const preview = data.sourcePreview;
  if (is_object(preview) && Array.isArray(preview.faces)) {
    const faces = preview.faces.map(face_of).filter((f): f is Face => f !== null);
    if (faces.length > 0) return faces;
  }
  const outline = row_outline(data);
  return outline ? [{ code: 'geometry', name: 'Outline', drawing: outline }] : [];
}

export type SourceBadge = 'NC1' | 'DXF';

export function source_badge(data: RowData): SourceBadge | null {
  const format = typeof data.sourceFormat === 'string' ? data.sourceFormat.toLowerCase() : '';
  const extension = typeof data.sourceFileName === 'string' ? file_extension(data.sourceFileName) : '';
  if (format === 'dstv' || format === 'nc1' || ['nc', 'nc1', 'dstv'].includes(extension)) return 'NC1';
  if (format === 'dxf' || extension === 'dxf') return 'DXF';
  return null;
}

export interface ShapeCardData {
  id: string;
  name: string;
  badges: string[];
  drawing: { paths: PreviewPath[]; bounds: Bounds } | null;
  miter: { points: MiterPoint[]; length: number; width: number } | null;
}

export interface CardRow {
  id: string;
  data: RowData;
}

function number_of(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value !== 'string' || value.trim() === '') return Number.NaN;
  return Number(value.trim());
}

/** Cards for the grid's name cells: a drawing of imported rows, a bar shape of mitred parts. */
export function shape_cards(rows: CardRow[], kind: string, section: string, miterCuts: boolean): ShapeCardData[] {
  const cards: ShapeCardData[] = [];
  for (const row of rows) {
    const data = row.data;
    const name =
      [data.label, data.name].find((v): v is string => typeof v === 'string' && v.trim() !== '') ?? 'Untitled';
    const faces = row_faces(data);
    const face = faces.find((f) => f.code === 'v') ?? faces[0];
    const drawing = face ? { paths: face.drawing.paths, bounds: face.drawing.bounds } : null;
    const badge = source_badge(data);
    const angle = (value: unknown) => {
      const n = number_of(value);
      return Number.isFinite(n) && Math.abs(n) < 89 ? n : 0;
    };
    const left = angle(data.leftAngleDeg);
    const right = angle(data.rightAngleDeg);
    const length = number_of(data.length);
    let miter: ShapeCardData['miter'] = null;
    const linearPart = kind === '1d' && section === 'parts' && miterCuts;
    if (!drawing && length > 0 && (linearPart || badge !== null)) {
      const ownWidth = number_of(data.profileWidth);
      const width = ownWidth > 0 ? ownWidth : Math.max(0.08 * length, 1);
      miter = {
        points: miter_outline(length, { leftAngleDeg: left, rightAngleDeg: right, profileWidth: width }),
        length,
        width,
      };
    }
    if (!drawing && !miter) continue;
    const badges: string[] = badge ? [badge] : [];
    const rawLeft = number_of(data.leftAngleDeg);
    const rawRight = number_of(data.rightAngleDeg);
    if (miterCuts && ((Number.isFinite(rawLeft) && rawLeft !== 0) || (Number.isFinite(rawRight) && rawRight !== 0))) {
      badges.push('Miter');
    }
    cards.push({ id: row.id, name, badges, drawing, miter });
  }
  return cards;
}

/** One view box for every miter shape of a grid page, so bars compare by size. */
export function miter_view_box(cards: ShapeCardData[]): Bounds {
  let longest = 1;
  let widest = 1;
  for (const card of cards) {
    if (!card.miter) continue;
    longest = Math.max(longest, card.miter.length);
    widest = Math.max(widest, card.miter.width);
  }
  const pad = 0.04 * Math.max(longest, widest);
  return { x: -pad, y: -pad, width: longest + 2 * pad, height: widest + 2 * pad };
}

/** A drawing card's own view box: its bounds padded by 8% of the larger side (at least 1). */
export function drawing_view_box(bounds: Bounds): Bounds {
  const pad = 0.08 * Math.max(bounds.width, bounds.height, 1);
  return { x: bounds.x - pad, y: bounds.y - pad, width: bounds.width + 2 * pad, height: bounds.height + 2 * pad };
}
