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
