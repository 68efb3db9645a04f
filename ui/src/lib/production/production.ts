// The production list's rows and the texts of recording cuts and remnants.
import type { TaskKind } from '../../records/types';

/** One reserved or cut planned piece, as the production list answers it. */
export interface ProductionPiece {
  runId: string;
  taskId: string;
  taskName: string;
  jobId: string;
  jobName: string;
  projectId: string | null;
  projectName: string | null;
  customerId: string | null;
  customerName: string | null;
  pieceId: string;
  lotId: string;
  lotName: string;
  status: string;
  remnantCount: number;
  approvedAt: string | null;
  cutAt: string | null;
  payload: Record<string, unknown> | null;
}

/** A measured remnant as it is sent: millimetres; `width` is a sheet remnant's height, null for a bar. */
export interface RemnantEntry {
  name: string;
  length: number;
  width: number | null;
  geometry: null;
  location: string;
}

export const PRODUCTION_PAGE_SIZE = 40;
export const REMNANT_STORE = 'Remnant store';

/** The last 12 characters of a piece id. */
export function short_piece_id(pieceId: string): string {
  return pieceId.slice(-12);
}

/** The planned stock's name: a bar's stock label or a sheet's name. */
export function planned_stock_label(payload: Record<string, unknown> | null): string {
  const label = payload?.stockLabel ?? payload?.sheetName;
  return label === undefined || label === null ? '' : String(label);
}

export function planned_part_count(payload: Record<string, unknown> | null): number {
  if (Array.isArray(payload?.cuts)) return payload.cuts.length;
  if (Array.isArray(payload?.placements)) return payload.placements.length;
  return 0;
}

export function new_remnant(lotName: string, kind: TaskKind): RemnantEntry {
  return { name: `${lotName} offcut`, length: 0, width: kind === '2d' ? 0 : null, geometry: null, location: REMNANT_STORE };
}

export function recorded_message(sent: number, earlier: number): string {
  if (sent === 0) return 'Cutting recorded. No remnants were saved for this stock piece.';
  const noun = sent === 1 ? 'remnant' : 'remnants';
  return `${sent} new ${noun} saved. ${earlier + sent} total for this stock piece. Select the saved count in the table to review them.`;
}

export function saved_remnants_note(count: number): string {
  return `${count} ${count === 1 ? 'remnant is' : 'remnants are'} already saved for this piece. Add only newly measured remnants.`;
}

const DAY = new Intl.DateTimeFormat(undefined, { day: '2-digit', month: 'short', year: 'numeric' });
const TIME = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });

export interface DateCell {
  date: string;
  time: string;
  full: string;
}

/** A time as the table shows it, or null when it is missing or does not read. */
export function date_cell(instant: string | null | undefined): DateCell | null {
  if (!instant) return null;
  const time = new Date(instant);
  if (Number.isNaN(time.getTime())) return null;
  return { date: DAY.format(time), time: TIME.format(time), full: time.toLocaleString() };
}
