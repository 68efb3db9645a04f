export type LengthUnit = 'mm' | 'cm' | 'meter' | 'inch' | 'feet';

export const LENGTH_UNITS: readonly LengthUnit[] = ['mm', 'cm', 'meter', 'inch', 'feet'];

const FACTORS: Record<LengthUnit, number> = { mm: 1, cm: 10, meter: 1000, inch: 25.4, feet: 304.8 };

export function is_length_unit(text: string): text is LengthUnit {
  return (LENGTH_UNITS as readonly string[]).includes(text);
}

/** Millimetres per unit; 1 for any text that is not a unit. */
export function unit_factor(unit: string): number {
  return is_length_unit(unit) ? FACTORS[unit] : 1;
}

/**
 * A length in another unit, rounded to 6 decimal places (machine epsilon added first, so a
 * half rounds up). A value that is not a finite number, or a conversion between equal
 * units, comes back unchanged and unrounded.
 */
export function convert_length(value: number, from: string, to: string): number {
  if (!Number.isFinite(value) || from === to) return value;
  return Math.round(((value * unit_factor(from)) / unit_factor(to) + Number.EPSILON) * 1e6) / 1e6;
}

const UNIT_WORDS: Record<string, LengthUnit> = {
  mm: 'mm', millimeter: 'mm', millimeters: 'mm', millimetre: 'mm', millimetres: 'mm',
  cm: 'cm', centimeter: 'cm', centimeters: 'cm', centimetre: 'cm', centimetres: 'cm',
  m: 'meter', meter: 'meter', meters: 'meter', metre: 'meter', metres: 'meter',
  in: 'inch', inch: 'inch', inches: 'inch',
  ft: 'feet', foot: 'feet', feet: 'feet',
};

/** The unit a word names ('Inches' → inch), compared trimmed and lower-cased; null for any other word. */
export function unit_of_word(word: string): LengthUnit | null {
  const key = word.trim().toLowerCase();
  return Object.hasOwn(UNIT_WORDS, key) ? UNIT_WORDS[key]! : null;
}
