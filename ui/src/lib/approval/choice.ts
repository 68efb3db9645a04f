// The approval dialog's mapping of planned pieces to lots: the lots each piece may take,
// the proposed choice, the stock that is missing and whether a choice can be approved.
// Built for workshop scale: pieces that ask for the same stock share one list of lots, and
// lots are looked up by key rather than tried one by one.
import type { Lot, TaskKind, TaskRow } from '../../records/types';
import { material_caption_of } from '../task/materialSpec';
import { settings_of } from '../task/settings';
import {
  lot_fits,
  lot_key,
  piece_demand,
  piece_id,
  task_unit_factor,
  type PlannedPiece,
} from './compatibility';

export interface ApprovalModel {
  kind: TaskKind;
  pieces: PlannedPiece[];
  ids: string[];
  /** The lots that are compatible with some piece, by id. */
  lotsById: Map<string, Lot>;
  /** Per piece (by index) its compatible lots in the order of the lots reply; lists are shared. */
  compatible: Lot[][];
  /** Per piece the lot linked to the stock row it was planned from, or empty text. */
  linked: string[];
}

/** A linear piece id without its trailing "-" and digits: the stock row it was cut from. */
function stock_row_of_piece(id: string): string {
  return id.replace(/-\d+$/, '');
}

/**
 * The lots of the task's kind, sorted into lists by key as they arrive, a page at a time.
 * Workshop stock repeats a few materials, grades and profiles over many lots, so each
 * distinct combination of texts has its key worked out once; lots whose texts differ but
 * whose keys agree share one list. Each list keeps the order the lots arrived in.
 */
export class LotShelf {
  readonly byKey = new Map<string, Lot[]>();
  private readonly byText = new Map<string, Map<string, Map<unknown, Lot[]>>>();
  private readonly factor: number;

  constructor(
    readonly kind: TaskKind,
    task: { settings: unknown },
  ) {
    this.factor = task_unit_factor(task);
  }

  add(lots: readonly Lot[]): void {
    for (const lot of lots) if (lot.kind === this.kind) this.list_of(lot).push(lot);
  }

  private list_of(lot: Lot): Lot[] {
    const last = this.kind === '2d' ? lot.thickness : lot.profile;
    let byGrade = this.byText.get(lot.material);
    if (!byGrade) this.byText.set(lot.material, (byGrade = new Map()));
    let byLast = byGrade.get(lot.grade);
    if (!byLast) byGrade.set(lot.grade, (byLast = new Map()));
    let list = byLast.get(last);
    if (!list) {
      const key = lot_key(lot, this.kind, this.factor);
      list = this.byKey.get(key);
      if (!list) this.byKey.set(key, (list = []));
      byLast.set(last, list);
    }
    return list;
  }
}

export function build_approval_model(
  pieces: PlannedPiece[],
  shelf: LotShelf,
  input: Record<string, unknown>,
  task: { settings: unknown },
  rows: readonly TaskRow[],
): ApprovalModel {
  const kind = shelf.kind;
  const settings = settings_of(task);
  const empty: Lot[] = [];
  const byDemand = new Map<string, Lot[]>();
  const compatible = pieces.map((piece) => {
    const demand = piece_demand(piece, kind, input, settings);
    if (!demand) return empty;
    let list = byDemand.get(demand.id);
    if (!list) {
      list = (shelf.byKey.get(demand.key) ?? empty).filter((lot) => lot_fits(lot, demand));
      byDemand.set(demand.id, list);
    }
    return list;
  });

  // Lots are only ever looked up by id once they are known to be compatible with a piece.
  const lotsById = new Map<string, Lot>();
  for (const list of byDemand.values()) for (const lot of list) lotsById.set(lot.id, lot);

  const stockRows = new Map<string, TaskRow>();
  for (const row of rows) if (row.section === 'stock') stockRows.set(row.id, row);
  const ids = pieces.map((piece) => piece_id(piece, kind));
  const linked = pieces.map((piece, index) => {
    const definition = kind === '2d' ? piece.sheetDefinitionId : piece.stockDefinitionId;
    const rowId = typeof definition === 'string' ? definition : kind === '1d' ? stock_row_of_piece(ids[index]!) : '';
    const lotId = stockRows.get(rowId)?.data.inventoryLotId;
    return typeof lotId === 'string' ? lotId : '';
  });
  return { kind, pieces, ids, lotsById, compatible, linked };
}

export function free_units(lot: Lot): number {
  return lot.quantity - lot.reserved;
}

/**
 * The proposed choice: pieces whose stock row links a lot take it first, in plan order,
 * while it is compatible and has a unit left; then every other piece takes the first
 * compatible lot with a unit left.
 */
export function default_choice(model: ApprovalModel, useLinks = true): string[] {
  const given = new Map<string, number>();
  const left = (lot: Lot) => free_units(lot) - (given.get(lot.id) ?? 0);
  const take = (lot: Lot) => given.set(lot.id, (given.get(lot.id) ?? 0) + 1);
  const choice = new Array<string>(model.pieces.length).fill('');
  if (useLinks) {
    model.linked.forEach((linked, index) => {
      if (!linked) return;
      const lot = is_compatible(model, index, linked) ? model.lotsById.get(linked) : undefined;
      if (lot && left(lot) > 0) {
        choice[index] = lot.id;
        take(lot);
      }
    });
  }
  // Units only ever run out here, so each shared list keeps a cursor past its exhausted lots.
  const cursors = new Map<Lot[], number>();
  model.compatible.forEach((lots, index) => {
    if (choice[index]) return;
    let cursor = cursors.get(lots) ?? 0;
    while (cursor < lots.length && left(lots[cursor]!) <= 0) cursor += 1;
    cursors.set(lots, cursor);
    if (cursor < lots.length) {
      choice[index] = lots[cursor]!.id;
      take(lots[cursor]!);
    }
  });
  return choice;
}

export interface MissingGroup {
  label: string;
  count: number;
}

export interface MissingStock {
  groups: MissingGroup[];
  pieces: number;
}

/** The pieces no inventory can serve even when every lot goes where it fits first, grouped by what they need. */
export function missing_stock(model: ApprovalModel): MissingStock {
  const choice = default_choice(model, false);
  const groups = new Map<string, MissingGroup>();
  let pieces = 0;
  choice.forEach((lotId, index) => {
    if (lotId) return;
    pieces += 1;
    const piece = model.pieces[index]!;
    const label = String((model.kind === '2d' ? piece.sheetName : piece.stockLabel) ?? '');
    const length = model.kind === '2d' ? piece.width : piece.stockLength;
    const key = JSON.stringify([label, material_caption_of(piece), length ?? null, piece.height ?? null]);
    const group = groups.get(key);
    if (group) group.count += 1;
    else groups.set(key, { label, count: 1 });
  });
  return { groups: [...groups.values()], pieces };
}

export function missing_text(groups: readonly MissingGroup[]): string {
  return groups.map((group) => `${group.label} (${group.count} ${group.count === 1 ? 'piece' : 'pieces'})`).join(', ');
}

/** How many pieces choose each lot. */
export function choice_counts(choice: readonly string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const lotId of choice) if (lotId) counts.set(lotId, (counts.get(lotId) ?? 0) + 1);
  return counts;
}

/** Units of the lot still open to this piece: its own choice of the lot counts as open. */
export function room_for(lot: Lot, counts: ReadonlyMap<string, number>, chosenByPiece: string): number {
  return free_units(lot) - (counts.get(lot.id) ?? 0) + (chosenByPiece === lot.id ? 1 : 0);
}

const compatibleIds = new WeakMap<Lot[], Set<string>>();

export function is_compatible(model: ApprovalModel, index: number, lotId: string): boolean {
  const lots = model.compatible[index]!;
  let ids = compatibleIds.get(lots);
  if (!ids) {
    ids = new Set(lots.map((lot) => lot.id));
    compatibleIds.set(lots, ids);
  }
  return ids.has(lotId);
}

/** Every chosen lot is compatible with its piece and no lot is chosen beyond its free units. */
export function valid_choice(model: ApprovalModel, choice: readonly string[], counts: ReadonlyMap<string, number>): boolean {
  for (let index = 0; index < choice.length; index += 1) {
    const lotId = choice[index]!;
    if (lotId && !is_compatible(model, index, lotId)) return false;
  }
  for (const [lotId, count] of counts) {
    const lot = model.lotsById.get(lotId);
    if (!lot || count > free_units(lot)) return false;
  }
  return true;
}

/** The allocations sent: one per planned piece, in plan order. */
export function allocations(model: ApprovalModel, choice: readonly string[]): { pieceId: string; lotId: string }[] {
  return model.ids.map((pieceId, index) => ({ pieceId, lotId: choice[index]! }));
}

export function lot_entry_text(lot: Lot, free: number): string {
  return `${lot.name} · ${lot.material} / ${lot.grade || 'Unspecified grade'} / ${lot.profile || 'Unspecified profile'} · ${free} available`;
}

/** Where each lot a search found stands in the list it was found in. */
const foundPositions = new WeakMap<Lot[], Int32Array>();

/**
 * The lots of each list of compatible lots that the search text finds, in list order. Pieces
 * that ask for the same stock share a list, so each list is searched once per search text.
 */
export function lot_finder(needle: string): (lots: Lot[]) => Lot[] {
  const found = new Map<Lot[], Lot[]>();
  return (lots) => {
    if (needle === '') return lots;
    let list = found.get(lots);
    if (!list) {
      list = [];
      const positions: number[] = [];
      lots.forEach((lot, index) => {
        if (!lot_search_text(lot).includes(needle)) return;
        list!.push(lot);
        positions.push(index);
      });
      foundPositions.set(list, Int32Array.from(positions));
      found.set(lots, list);
    }
    return list;
  };
}

/**
 * The lots a piece's selector offers: the ones a search found in `lots` (as `lot_finder`
 * gives them) and always the piece's own choice, in its place in the list.
 */
export function offered_lots(lots: Lot[], found: Lot[], chosen: Lot | undefined): Lot[] {
  const positions = foundPositions.get(found);
  if (!chosen || found === lots || !positions) return found;
  const at = lots.indexOf(chosen);
  if (at < 0) return found;
  let low = 0;
  let high = positions.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (positions[middle]! < at) low = middle + 1;
    else high = middle;
  }
  if (positions[low] === at) return found;
  return [...found.slice(0, low), chosen, ...found.slice(low)];
}

const searchTexts = new WeakMap<Lot, string>();

/** Works out what a search looks in for `count` lots from `from` on; answers where to go on. */
export function prepare_search_texts(lots: readonly Lot[], from: number, count: number): number {
  const end = Math.min(lots.length, from + count);
  for (let index = from; index < end; index += 1) lot_search_text(lots[index]!);
  return end;
}

/** What a search of the inventory options looks in; worked out once per lot, as every shown piece asks again. */
export function lot_search_text(lot: Lot): string {
  let text = searchTexts.get(lot);
  if (text === undefined) {
    text = [lot.name, lot.material, lot.grade, lot.profile, lot.location].join(' ').toLowerCase();
    searchTexts.set(lot, text);
  }
  return text;
}
