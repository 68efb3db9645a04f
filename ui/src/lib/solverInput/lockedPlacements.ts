// Locked placements are laid by the solver exactly as given, without any check of their
// own: a lock made before the parts, sheets or rules changed could lay an outline that no
// longer exists, or break the layout so the whole run fails. Before a run, every stored
// lock is held against the current input and the ones that no longer fit are left out,
// each with the reason the page shows.
import { conflicting_pairs, prepared_sheet } from '../layout/layoutCheck';
import { ring_bounds, type Box, type Point } from '../layout/geometry';
import type { NestingDocument, NestingGeometry, NestingPart, NestingSheet } from './sheetAssembly';

/** A placement as the solver returned it; every field is passed back untouched. */
export interface LockedPlacement extends Record<string, unknown> {
  partDefinitionId: string;
  partInstanceId: string;
  partName: string;
  sheetInstanceId: string;
  rotationDeg: number;
  outer: Point[];
  holes: Point[][];
  locked: boolean;
}

/** One stored lock: the sheet definition it lies on and the whole placement. */
export interface LockEntry {
  sheetDefinitionId: string;
  placement: LockedPlacement;
}

export interface DroppedLock {
  partName: string;
  partInstanceId: string;
  sheetInstanceId: string;
  reason: string;
}

export interface LockSelection {
  kept: LockEntry[];
  dropped: DroppedLock[];
}

export const DROP_REASONS = {
  unreadable: 'the stored placement cannot be read',
  partGone: 'its part is no longer in the parts list',
  sheetGone: 'its sheet is no longer in the stock list',
  copyBeyond: 'the part has fewer copies now',
  repeated: 'the same part copy is locked twice',
  material: 'its material, grade or thickness no longer matches the sheet',
  outline: 'the part has changed shape or size',
  outside: 'it no longer fits inside the sheet with the current edge margin',
  conflict: 'it overlaps another locked part or breaks the current part gap',
} as const;

// Outlines are rounded to the thousandth at every edit; a real change of the part is far larger.
const OUTLINE_TOLERANCE = 0.01;
const DEGREES_TO_RADIANS = 0.017453292519943295;

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text_or_empty(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Half away from zero, as the solver rounds. */
function round3(value: number): number {
  return (Math.sign(value) * Math.round(Math.abs(value) * 1000)) / 1000;
}

/** The part's outline turned as the solver turns it, moved so its smallest x and y are 0. */
function oriented(geometry: NestingGeometry, rotationDeg: number): { outer: Point[]; holes: Point[][] } {
  let r = rotationDeg % 360;
  if (r < 0) r += 360;
  const a = r * DEGREES_TO_RADIANS;
  const s = Math.sin(a);
  const c = Math.cos(a);
  const turn = (ring: readonly Point[]) => ring.map((p) => ({ x: round3(c * p.x - s * p.y), y: round3(s * p.x + c * p.y) }));
  const outer = turn(geometry.outer);
  const holes = geometry.holes.map(turn);
  let mx = Infinity;
  let my = Infinity;
  for (const p of outer) {
    mx = Math.min(mx, p.x);
    my = Math.min(my, p.y);
  }
  const shift = (ring: readonly Point[]) => ring.map((p) => ({ x: round3(p.x - mx), y: round3(p.y - my) }));
  return { outer: shift(outer), holes: holes.map(shift) };
}

function same_ring(expected: readonly Point[], placed: unknown, dx: number, dy: number): boolean {
  if (!Array.isArray(placed) || placed.length !== expected.length) return false;
  return expected.every((point, index) => {
    const at = placed[index] as { x?: unknown; y?: unknown } | null;
    if (!at || typeof at.x !== 'number' || typeof at.y !== 'number') return false;
    return Math.abs(at.x - dx - point.x) <= OUTLINE_TOLERANCE && Math.abs(at.y - dy - point.y) <= OUTLINE_TOLERANCE;
  });
}

/** Whether the placed outline is the part's current outline at the placement's rotation. */
function outline_matches(part: NestingPart, placement: Record<string, unknown>): boolean {
  if (typeof placement.rotationDeg !== 'number' || !Number.isFinite(placement.rotationDeg)) return false;
  if (!Array.isArray(placement.outer) || placement.outer.length === 0) return false;
  const expected = oriented(part.geometry, placement.rotationDeg);
  const box = ring_bounds(placement.outer as Point[]);
  const holes = Array.isArray(placement.holes) ? placement.holes : [];
  return (
    same_ring(expected.outer, placement.outer, box.minX, box.minY) &&
    holes.length === expected.holes.length &&
    expected.holes.every((hole, index) => same_ring(hole, holes[index], box.minX, box.minY))
  );
}

/** The copy number of "<part id>-<n>", or null when the id has another form. */
function copy_number(placement: Record<string, unknown>): number | null {
  const prefix = `${text_or_empty(placement.partDefinitionId)}-`;
  const id = text_or_empty(placement.partInstanceId);
  if (!id.startsWith(prefix) || !/^[0-9]+$/.test(id.slice(prefix.length))) return null;
  const copy = Number(id.slice(prefix.length));
  return copy >= 1 ? copy : null;
}

function described(placement: Record<string, unknown>, reason: string): DroppedLock {
  return {
    partName: text_or_empty(placement.partName),
    partInstanceId: text_or_empty(placement.partInstanceId),
    sheetInstanceId: text_or_empty(placement.sheetInstanceId),
    reason,
  };
}

interface Candidate {
  index: number;
  entry: LockEntry;
  sheet: NestingSheet;
}

/**
 * The stored locks that still fit the input, in their stored order, and the ones left out.
 * Checks run from the cheapest: the part and sheet still exist, the copy is still wanted,
 * materials still match, the outline is still the part's; then each locked sheet is laid
 * out and a lock that leaves the sheet's usable area or collides with an earlier lock goes.
 */
export function select_locked_placements(input: NestingDocument, stored: unknown): LockSelection {
  const entries = Array.isArray(stored) ? stored : [];
  const parts = new Map(input.parts.map((part) => [part.id, part]));
  const sheets = new Map(input.sheets.map((sheet) => [sheet.id, sheet]));
  const dropped = new Map<number, DroppedLock>();
  const candidates: Candidate[] = [];
  const instances = new Set<string>();

  entries.forEach((entry, index) => {
    const placement = is_object(entry) && is_object(entry.placement) ? entry.placement : null;
    if (!placement || typeof entry.sheetDefinitionId !== 'string' || typeof placement.partInstanceId !== 'string') {
      dropped.set(index, described(placement ?? {}, DROP_REASONS.unreadable));
      return;
    }
    const drop = (reason: string) => dropped.set(index, described(placement, reason));
    const part = parts.get(text_or_empty(placement.partDefinitionId));
    if (!part) return drop(DROP_REASONS.partGone);
    const sheet = sheets.get(entry.sheetDefinitionId);
    if (!sheet) return drop(DROP_REASONS.sheetGone);
    const copy = copy_number(placement);
    if (copy === null || typeof part.quantity !== 'number' || copy > part.quantity) return drop(DROP_REASONS.copyBeyond);
    if (instances.has(placement.partInstanceId)) return drop(DROP_REASONS.repeated);
    if (part.materialGroup !== sheet.materialGroup) return drop(DROP_REASONS.material);
    if (!outline_matches(part, placement)) return drop(DROP_REASONS.outline);
    instances.add(placement.partInstanceId);
    candidates.push({ index, entry: entry as unknown as LockEntry, sheet });
  });

  // The solver lays every lock of one sheet instance on the sheet its first lock names.
  const bySheet = new Map<string, Candidate[]>();
  for (const candidate of candidates) {
    const key = text_or_empty(candidate.entry.placement.sheetInstanceId);
    const group = bySheet.get(key);
    if (group) group.push(candidate);
    else bySheet.set(key, [candidate]);
  }
  const { partGap, edgeMargin } = input.options;
  for (const group of bySheet.values()) {
    const sheet = prepared_sheet({ geometry: group[0]!.sheet.geometry });
    const inside: Candidate[] = [];
    const boxes: Box[] = [];
    for (const candidate of group) {
      const outer = candidate.entry.placement.outer;
      const box = ring_bounds(outer);
      if (sheet.contains(outer, box, edgeMargin)) {
        inside.push(candidate);
        boxes.push(box);
      } else {
        dropped.set(candidate.index, described(candidate.entry.placement, DROP_REASONS.outside));
      }
    }
    // Of two colliding locks the earlier stays; pairs come ordered, so an earlier lock's fate is settled first.
    const pairs = conflicting_pairs(
      inside.map((candidate) => candidate.entry.placement.outer),
      boxes,
      partGap,
    ).sort((p, q) => p[1] - q[1] || p[0] - q[0]);
    const gone = new Set<number>();
    for (const [first, second] of pairs) {
      if (gone.has(first) || gone.has(second)) continue;
      gone.add(second);
      const candidate = inside[second]!;
      dropped.set(candidate.index, described(candidate.entry.placement, DROP_REASONS.conflict));
    }
  }

  const kept = candidates.filter((candidate) => !dropped.has(candidate.index)).map((candidate) => candidate.entry);
  const droppedInOrder = [...dropped.entries()].sort((a, b) => a[0] - b[0]).map(([, lock]) => lock);
  return { kept, dropped: droppedInOrder };
}

/** The sentence that names every lock left out of a run. */
export function dropped_locks_notice(dropped: readonly DroppedLock[]): string {
  if (dropped.length === 0) return '';
  const items = dropped.map(
    (lock) => `${lock.partName || 'Part'} (${lock.partInstanceId || 'unknown copy'}) on ${lock.sheetInstanceId || 'its sheet'}: ${lock.reason}`,
  );
  return `Locked placements left out of this run, so the search places these parts freely: ${items.join('; ')}.`;
}
