// The stock lot as the host keeps it: lengths in millimetres, `reserved` counted by the host.
import type { Lot, TaskKind } from '../../records/types';
import { grouped } from '../text/locale';

export type { Lot };
/** Bars and profiles ("1d") or sheets and plates ("2d"), as for tasks. */
export type LotKind = TaskKind;

export interface Movement {
  delta: number;
  reason: string;
  runId: string | null;
  pieceId: string | null;
  createdAt: string;
}

/** Lots per page of the inventory table. */
export const LOT_PAGE_SIZE = 50;
/** The most lots one import may add. */
export const MAX_IMPORTED_LOTS = 10_000;
export const DEFAULT_LOCATION = 'Main store';

export function new_lot(): Lot {
  return {
    id: '',
    name: '',
    kind: '1d',
    material: 'steel',
    grade: '',
    profile: '',
    thickness: null,
    length: 6000,
    width: null,
    quantity: 1,
    reserved: 0,
    cost: null,
    location: DEFAULT_LOCATION,
    geometry: null,
    isRemnant: false,
    source: null,
  };
}

/** Sheet and bar defaults when the stock type changes; the other values stay. */
export function with_kind(lot: Lot, kind: LotKind): Lot {
  return kind === '2d'
    ? { ...lot, kind, width: 1250, length: 2500, material: 'Steel' }
    : { ...lot, kind, width: null, length: 6000, material: 'steel' };
}

const OPTIONAL_KEYS = ['thickness', 'width', 'cost', 'geometry', 'source'] as const;

/** The lot as a request field: unset optional values are left out rather than sent as null. */
export function lot_request(lot: Lot): Record<string, unknown> {
  const sent: Record<string, unknown> = { ...lot };
  for (const key of OPTIONAL_KEYS) {
    if (sent[key] === null || sent[key] === undefined) delete sent[key];
  }
  return sent;
}

/** Grade, profile and a set thickness, as the table's second line under the material. */
export function specification_text(lot: Pick<Lot, 'grade' | 'profile' | 'thickness'>): string {
  const parts = [lot.grade, lot.profile];
  if (lot.thickness !== null && lot.thickness !== 0) parts.push(`${grouped(lot.thickness)} mm thick`);
  return parts.filter((part) => part !== '').join(' · ');
}

/** "6,000" for a bar, "3,000 × 1,500" for a sheet. */
export function dimensions_text(lot: Pick<Lot, 'length' | 'width'>, separator = ' × '): string {
  const length = grouped(lot.length);
  return lot.width !== null && lot.width !== 0 ? `${length}${separator}${grouped(lot.width)}` : length;
}
