// Decimal text with an optional sign, fraction and exponent; nothing else (no hex, no "Infinity").
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** Reads the whole trimmed text as a decimal number; empty text reads as 0, anything else as NaN. */
export function read_number(text: string): number {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  return DECIMAL.test(trimmed) ? Number(trimmed) : Number.NaN;
}

export function is_positive_number(text: string): boolean {
  const value = read_number(text);
  return Number.isFinite(value) && value > 0;
}

export function is_positive_whole_number(text: string): boolean {
  const value = read_number(text);
  return Number.isSafeInteger(value) && value > 0;
}

/**
 * Shortest decimal text that reads back to the same number, in exponent form only for
 * magnitudes of at least 1e21 or below 1e-6 (the number-to-text rule of the script language).
 */
export function number_text(value: number): string {
  return String(value);
}

/**
 * The shortest decimal text of a number written out without an exponent, as the desktop
 * program writes thicknesses into material group keys ("1e21" reads "1000000000000000000000",
 * "1e-7" reads "0.0000001").
 */
export function plain_decimal_text(value: number): string {
  const text = String(value);
  const at = text.indexOf('e');
  if (at < 0) return text;
  const negative = text.startsWith('-');
  const mantissa = text.slice(negative ? 1 : 0, at);
  const exponent = Number(text.slice(at + 1));
  const dot = mantissa.indexOf('.');
  const digits = dot < 0 ? mantissa : mantissa.slice(0, dot) + mantissa.slice(dot + 1);
  const point = (dot < 0 ? mantissa.length : dot) + exponent;
  let out: string;
  if (point <= 0) out = `0.${'0'.repeat(-point)}${digits}`;
  else if (point >= digits.length) out = digits + '0'.repeat(point - digits.length);
  else out = `${digits.slice(0, point)}.${digits.slice(point)}`;
  return negative ? `-${out}` : out;
}
