import { entities_section } from './dxfContours';
import {
  closed_polyline,
  entity_number,
  entity_value,
  in_paper_space,
  lwpolyline_vertices,
  read_dxf_pairs,
  section_entities,
  type DxfEntity,
  type DxfPairs,
} from './dxfPairs';
import { MAX_COORDINATE_MM } from './limits';
import type { MemberItem, Point } from './types';
import { file_stem } from '../fileNames';

const ANNOTATION_WORDS =
  'BOLTS?|HOLES?|DIMS?|DIMENSIONS?|LEADERS?|ARROWS?|TEXT|TITLE|FRAME|GRID|CENTERLINE|CENTRELINE|DEFPOINTS|BUBBLE|REVIEW|DISCLAIMER|LIBRARY';
const ANNOTATION_LAYER = new RegExp(
  `(?<![\\p{L}\\p{N}])(?:(?:${ANNOTATION_WORDS})(?![\\p{L}\\p{N}])|SECT(?:ION)?[_ -]STEEL)`,
  'iu',
);

/** Layers whose names suggest annotations, bolts, holes or section views rather than members. */
export function is_annotation_layer(layer: string): boolean {
  return ANNOTATION_LAYER.test(layer);
}

const UNFILLED = [
  /(?<![\p{L}\p{N}])X\s*\/\s*X(?![\p{L}\p{N}])/iu,
  /\?\s*[x×]\s*\?/iu,
  /X\s*'\s*-\s*X\s*"/iu,
];

/** Whether a text (code 1 or 3) holds a dimension placeholder such as X/X or ? x ?. */
export function has_unfilled_dimensions(pairs: DxfPairs): boolean {
  for (let i = 0; i < pairs.length; i += 1) {
    const code = pairs.codes[i];
    if (code !== 1 && code !== 3) continue;
    const value = pairs.values[i] as string;
    if (UNFILLED.some((pattern) => pattern.test(value))) return true;
  }
  return false;
}

const SKIPPED = new Set(['TEXT', 'MTEXT', 'ATTRIB', 'ATTDEF', 'DIMENSION']);

function points_of(pairs: DxfPairs, e: DxfEntity): { points: Point[]; straight: boolean } | null {
  const num = (code: number, fallback: number) => entity_number(pairs, e, code, fallback);
  if (e.type === 'LINE') {
    return {
      points: [
        { x: num(10, Number.NaN), y: num(20, Number.NaN) },
        { x: num(11, Number.NaN), y: num(21, Number.NaN) },
      ],
      straight: num(30, 0) === num(31, 0),
    };
  }
  if (e.type === 'LWPOLYLINE' && !closed_polyline(lwpolyline_vertices(pairs, e), (num(70, 0) & 1) === 1)) {
    const points: Point[] = [];
    let straight = true;
    let pending: { x: number; y?: number } | null = null;
    const flush = () => {
      if (pending) points.push({ x: pending.x, y: pending.y ?? Number.NaN });
    };
    for (let k = e.start; k < e.end; k += 1) {
      const code = pairs.codes[k];
      const text = (pairs.values[k] as string).trim();
      const value = text === '' ? Number.NaN : Number(text);
      if (code === 10) {
        flush();
        pending = { x: value };
      } else if (code === 20 && pending && pending.y === undefined) pending.y = value;
      else if (code === 42 && value !== 0) straight = false;
    }
    flush();
    return { points, straight };
  }
  return null;
}

/** Straight LINE and open LWPOLYLINE entities as member candidates, one cut each. */
export function straight_line_candidates(
  fileName: string,
  text: string | DxfPairs,
  factor: number,
): { items: MemberItem[]; ignored: string[] } {
  const pairs = typeof text === 'string' ? read_dxf_pairs(text) : text;
  const items: MemberItem[] = [];
  const ignored: string[] = [];
  const start = entities_section(pairs);
  if (start < 0) return { items, ignored };
  const stem = file_stem(fileName);
  for (const e of section_entities(pairs, start + 1).entities) {
    if (SKIPPED.has(e.type) || in_paper_space(pairs, e)) continue;
    const shape = points_of(pairs, e);
    if (!shape) {
      if (!ignored.includes(e.type)) ignored.push(e.type);
      continue;
    }
    const { points, straight } = shape;
    const extrusion = [entity_number(pairs, e, 210, 0), entity_number(pairs, e, 220, 0), entity_number(pairs, e, 230, 1)];
    const finite = points.length >= 2 && points.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y));
    // A length that only overflows once converted to millimetres is no cut length either.
    const inRange = points.every((p) => Math.abs(p.x * factor) <= MAX_COORDINATE_MM && Math.abs(p.y * factor) <= MAX_COORDINATE_MM);
    const first = points[0];
    const last = points[points.length - 1];
    const chord = first && last ? Math.hypot(last.x - first.x, last.y - first.y) * factor : Number.NaN;
    let path = 0;
    for (let i = 1; i < points.length; i += 1) {
      const a = points[i - 1] as Point;
      const b = points[i] as Point;
      path += Math.hypot(b.x - a.x, b.y - a.y) * factor;
    }
    const valid =
      straight &&
      extrusion[0] === 0 &&
      extrusion[1] === 0 &&
      extrusion[2] === 1 &&
      finite &&
      inRange &&
      Number.isFinite(chord) &&
      chord > 0 &&
      Math.abs(path - chord) <= Math.max(1e-7, chord * 1e-9);
    const layer = entity_value(pairs, e, 8);
    const item: MemberItem = {
      id: crypto.randomUUID(),
      name: `${stem} ${items.length + 1}`,
      included: true,
      lengthMm: finite ? String(chord) : '',
      quantity: '1',
      basis: 'line',
      unsupported: !valid,
      notes: [
        valid
          ? 'One straight drawing entity is treated as one cut. Exclude construction or dimension lines.'
          : 'This path is curved, bent, invalid, or not planar. Exclude it and supply its cut length in a parts list.',
      ],
      layerName: layer === undefined || layer === '' ? '0' : layer,
    };
    if (finite) {
      let minX = Infinity;
      let minY = Infinity;
      let maxX = -Infinity;
      let maxY = -Infinity;
      for (const p of points) {
        minX = Math.min(minX, p.x);
        minY = Math.min(minY, p.y);
        maxX = Math.max(maxX, p.x);
        maxY = Math.max(maxY, p.y);
      }
      item.widthMm = (maxX - minX) * factor;
      item.heightMm = (maxY - minY) * factor;
      item.lineLengthMm = chord;
    }
    items.push(item);
  }
  return { items, ignored };
}
