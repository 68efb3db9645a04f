// Value rules shared by every shop document: how a result value becomes cell or line text.
import { csv_cell, spreadsheet_csv_cell } from '../text/csv';
import { number_text } from '../text/numbers';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: unknown };

/** A value as document text: missing is empty, numbers in their shortest form. */
export function value_text(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'number') return number_text(value);
  if (typeof value === 'string') return value;
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  return JSON.stringify(value) ?? '';
}

/** The value, or the fallback when it is missing or null. */
export function or_else<T>(value: unknown, fallback: T): unknown {
  return value === undefined || value === null ? fallback : value;
}

/** The text, or the fallback when it is missing, null or empty. */
export function text_or(value: unknown, fallback: string): string {
  const text = value_text(value);
  return text === '' ? fallback : text;
}

/** x rounded to 6 decimals after adding the double's epsilon, so 0.0000005 steps round up. */
export function fix6(value: number): number {
  return Math.round((value + Number.EPSILON) * 1e6) / 1e6;
}

/** The number when the value reads as a finite number above 0, else 0. */
export function positive(value: unknown): number {
  let number = Number.NaN;
  if (typeof value === 'number') number = value;
  else if (typeof value === 'string' && value.trim() !== '') number = Number(value.trim());
  return Number.isFinite(number) && number > 0 ? number : 0;
}

export function as_number(value: unknown): number {
  return typeof value === 'number' ? value : Number.NaN;
}

export function as_object(value: unknown): JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : {};
}

export function as_list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/**
 * One CSV row of values, quoted where the text needs it. These files are opened in spreadsheets,
 * and their texts come from customer lists: a text a spreadsheet would take for a formula is
 * guarded, while numbers stay numbers (a negative coordinate is still -3.5).
 */
export function csv_row(values: readonly unknown[]): string {
  return values.map((value) => (typeof value === 'string' ? spreadsheet_csv_cell(value) : csv_cell(value_text(value)))).join(',');
}

/** Every run of characters outside A–Z, a–z, 0–9, "_" and "-" becomes one underscore; "item" when empty. */
export function id_token(id: unknown): string {
  const token = value_text(id).replace(/[^A-Za-z0-9_-]+/g, '_');
  return token === '' ? 'item' : token;
}

// One formatter for every document number: making one per call costs more than the formatting.
const ENGLISH_NUMBERS = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 });

/** English number text with comma grouping and at most three decimals ("12,000", "1,250.5"). */
export function grouped_en(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return value_text(value);
  return ENGLISH_NUMBERS.format(value);
}

/** Fixed decimals for a drawing coordinate; a value that is no finite number draws at 0. */
export function fixed(value: number, decimals: number): string {
  return (Number.isFinite(value) ? value : 0).toFixed(decimals);
}
