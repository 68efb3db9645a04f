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

export function read_dxf_pairs(text: string): DxfPairs {
  const lines = strip_bom(text).split('\n');
  const count = Math.floor(lines.length / 2);
  const codes = new Int32Array(count);
  const values: string[] = [];
  let n = 0;
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const codeText = (lines[i] as string).trim();
    if (!INTEGER.test(codeText)) continue;
    const code = Number(codeText);
    if (!Number.isSafeInteger(code) || code < -2147483648 || code > 2147483647) continue;
    codes[n] = code;
    values.push((lines[i + 1] as string).trim());
    n += 1;
  }
  return { codes: codes.subarray(0, n), values, length: n };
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

export function parse_dxf_number(value: string): number {
  const text = value.trim();
  if (text === '') return Number.NaN;
  return Number(text);
}
