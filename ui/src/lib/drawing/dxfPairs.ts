import type { BulgeVertex } from './arcs';
import { CLOSING_TOLERANCE } from './contours';
import { unit_of_insunits } from './units';
import type { LengthUnit } from './types';

/**
 * The group pairs of an ASCII DXF text. Every reader of a DXF file (unit detection, outlines,
 * member candidates, previews) works on this one reading so they agree on what the file says.
 */
export interface DxfPairs {
  codes: Int32Array;
  values: string[];
  length: number;
}

const INTEGER = /^[+-]?\d+$/;

export function strip_bom(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/**
 * The group code a line holds: an integer once trimmed, within 32 bits; otherwise null. Plain
 * digits are read in place, as a file holds millions of code lines; anything else is trimmed
 * and read as text.
 */
function group_code(text: string, start: number, end: number): number | null {
  let first = start;
  let last = end - 1;
  while (first <= last && is_ascii_blank(text.charCodeAt(first))) first += 1;
  while (last >= first && is_ascii_blank(text.charCodeAt(last))) last -= 1;
  let value = 0;
  let plain = first <= last && last - first < 9;
  for (let k = first; plain && k <= last; k += 1) {
    const c = text.charCodeAt(k) - 48;
    if (c < 0 || c > 9) plain = false;
    else value = value * 10 + c;
  }
  if (plain) return value;
  const codeText = text.slice(start, end).trim();
  if (!INTEGER.test(codeText)) return null;
  const code = Number(codeText);
  return Number.isSafeInteger(code) && code >= -2147483648 && code <= 2147483647 ? code : null;
}

function is_ascii_blank(code: number): boolean {
  return code === 32 || (code >= 9 && code <= 13);
}

export function read_dxf_pairs(text: string): DxfPairs {
  const source = strip_bom(text);
  const codes: number[] = [];
  const values: string[] = [];
  // Lines two at a time: a code line and, when there is one, the value line after it.
  let start = 0;
  for (;;) {
    const codeEnd = source.indexOf('\n', start);
    if (codeEnd < 0) break;
    const valueStart = codeEnd + 1;
    const newline = source.indexOf('\n', valueStart);
    const valueEnd = newline < 0 ? source.length : newline;
    const code = group_code(source, start, codeEnd);
    if (code !== null) {
      codes.push(code);
      values.push(source.slice(valueStart, valueEnd).trim());
    }
    if (newline < 0) break;
    start = newline + 1;
  }
  return { codes: Int32Array.from(codes), values, length: values.length };
}

export function has_pair(pairs: DxfPairs, code: number, value: string): boolean {
  const wanted = value.toUpperCase();
  for (let i = 0; i < pairs.length; i += 1) {
    if (pairs.codes[i] === code && (pairs.values[i] as string).toUpperCase() === wanted) return true;
  }
  return false;
}

export function find_pair(pairs: DxfPairs, code: number, value: string, from = 0): number {
  const wanted = value.toUpperCase();
  for (let i = from; i < pairs.length; i += 1) {
    if (pairs.codes[i] === code && (pairs.values[i] as string).toUpperCase() === wanted) return i;
  }
  return -1;
}

/** The unit named by the value of the pair after (9, $INSUNITS), when it is a supported code. */
export function dxf_declared_unit(pairs: DxfPairs): LengthUnit | null {
  for (let i = 0; i + 1 < pairs.length; i += 1) {
    if (pairs.codes[i] === 9 && (pairs.values[i] as string).toUpperCase() === '$INSUNITS') {
      return unit_of_insunits(pairs.values[i + 1] as string);
    }
  }
  return null;
}

/** One entity: its type and the range of its pairs after the (0, type) pair. */
export interface DxfEntity {
  type: string;
  start: number;
  end: number;
}

/**
 * The entities from pair `from` up to the (0, ENDSEC) pair (or the end of the file).
 * Returns the entities and the index of the ENDSEC pair.
 */
export function section_entities(pairs: DxfPairs, from: number): { entities: DxfEntity[]; end: number } {
  const entities: DxfEntity[] = [];
  let i = from;
  while (i < pairs.length && pairs.codes[i] !== 0) i += 1;
  while (i < pairs.length) {
    const type = (pairs.values[i] as string).toUpperCase();
    if (type === 'ENDSEC') return { entities, end: i };
    let j = i + 1;
    while (j < pairs.length && pairs.codes[j] !== 0) j += 1;
    entities.push({ type, start: i + 1, end: j });
    i = j;
  }
  return { entities, end: pairs.length };
}

/** The value of the first pair with this code inside the entity, or undefined. */
export function entity_value(pairs: DxfPairs, entity: DxfEntity, code: number): string | undefined {
  for (let i = entity.start; i < entity.end; i += 1) {
    if (pairs.codes[i] === code) return pairs.values[i];
  }
  return undefined;
}

/** A number field: missing takes the default, an empty or malformed value is not a number. */
export function entity_number(pairs: DxfPairs, entity: DxfEntity, code: number, fallback: number): number {
  const value = entity_value(pairs, entity, code);
  if (value === undefined) return fallback;
  return parse_dxf_number(value);
}

/**
 * A DXF number: decimal text. The script's own reading also takes "0x10", "0o17" and "0b1" in
 * other bases; those are not DXF numbers, so they read as not a number like any malformed value.
 */
export function parse_dxf_number(value: string): number {
  const text = value.trim();
  if (text === '' || has_base_prefix(text)) return Number.NaN;
  return Number(text);
}

function has_base_prefix(text: string): boolean {
  // A letter after a leading zero: x, o or b in either case.
  const letter = text.charCodeAt(1) | 0x20;
  return text.charCodeAt(0) === 48 && (letter === 0x78 || letter === 0x6f || letter === 0x62);
}

/** A block definition: its base point and its entities, drawn wherever an INSERT names it. */
export interface DxfBlock {
  baseX: number;
  baseY: number;
  entities: DxfEntity[];
}

/** The entity's layer ("0" when unnamed); inside a block, layer "0" takes the inserting entity's layer. */
export function entity_layer(pairs: DxfPairs, entity: DxfEntity, insertLayer: string | null): string {
  const own = entity_value(pairs, entity, 8);
  const layer = own === undefined || own === '' ? '0' : own;
  return layer === '0' && insertLayer !== null ? insertLayer : layer;
}

/** The vertices of an LWPOLYLINE: each 10 starts one, its first 20 and 42 complete it; one without a 20 is dropped. */
export function lwpolyline_vertices(pairs: DxfPairs, entity: DxfEntity): BulgeVertex[] {
  const vertices: BulgeVertex[] = [];
  // The vertex being read, kept in locals: outlines of a million vertices make no object but the vertex.
  let open = false;
  let x = 0;
  let y = 0;
  let bulge = 0;
  let hasY = false;
  let hasBulge = false;
  for (let k = entity.start; k < entity.end; k += 1) {
    const code = pairs.codes[k];
    if (code === 10) {
      if (open && hasY) vertices.push({ x, y, bulge: hasBulge ? bulge : 0 });
      open = true;
      x = parse_dxf_number(pairs.values[k] as string);
      hasY = false;
      hasBulge = false;
    } else if (open && code === 20 && !hasY) {
      y = parse_dxf_number(pairs.values[k] as string);
      hasY = true;
    } else if (open && code === 42 && !hasBulge) {
      bulge = parse_dxf_number(pairs.values[k] as string);
      hasBulge = true;
    }
  }
  if (open && hasY) vertices.push({ x, y, bulge: hasBulge ? bulge : 0 });
  return vertices;
}

/**
 * Whether the entity lies in paper space (code 67 = 1): a layout's title block, frame or
 * viewport, not a part of the drawn object. Readers of outlines and members take model space only.
 */
export function in_paper_space(pairs: DxfPairs, entity: DxfEntity): boolean {
  return entity_number(pairs, entity, 67, 0) === 1;
}

/** Blocks that hold a paper-space layout ("*Paper_Space", "*Paper_Space0", …). */
export function is_paper_space_block(name: string): boolean {
  return name.toUpperCase().startsWith('*PAPER_SPACE');
}

/**
 * The vertices to read as a closed outline, or null for an open polyline. Many programs close
 * an outline by repeating its first vertex instead of setting the closed flag; such a polyline
 * is closed, read without the repeated vertex (the edge into it keeps its bulge).
 */
export function closed_polyline(vertices: BulgeVertex[], flaggedClosed: boolean): BulgeVertex[] | null {
  if (flaggedClosed) return vertices;
  const first = vertices[0];
  const last = vertices[vertices.length - 1];
  if (vertices.length < 3 || !first || !last) return null;
  return Math.hypot(last.x - first.x, last.y - first.y) <= CLOSING_TOLERANCE ? vertices.slice(0, -1) : null;
}

/** The index of the last entity of the POLYLINE at `index`: its SEQEND, or else its last VERTEX. */
export function polyline_end(entities: DxfEntity[], index: number): number {
  let i = index + 1;
  while (i < entities.length && (entities[i] as DxfEntity).type === 'VERTEX') i += 1;
  return i < entities.length && (entities[i] as DxfEntity).type === 'SEQEND' ? i : i - 1;
}

/** The VERTEX entities of the POLYLINE at `index` up to its last entity `last`. */
export function polyline_vertices(pairs: DxfPairs, entities: DxfEntity[], index: number, last: number): BulgeVertex[] {
  const vertices: BulgeVertex[] = [];
  for (let i = index + 1; i <= last; i += 1) {
    const v = entities[i] as DxfEntity;
    if (v.type !== 'VERTEX') continue;
    vertices.push({
      x: entity_number(pairs, v, 10, 0),
      y: entity_number(pairs, v, 20, 0),
      bulge: entity_number(pairs, v, 42, 0),
    });
  }
  return vertices;
}
