import type { LengthUnit } from './types';

const TASK_UNIT_FACTORS: Record<LengthUnit, number> = {
  mm: 1,
  cm: 10,
  meter: 1000,
  inch: 25.4,
  feet: 304.8,
};

/** Millimetres per unit; 1 for a text that names no unit. */
export function unit_factor(unit: string): number {
  return Object.prototype.hasOwnProperty.call(TASK_UNIT_FACTORS, unit)
    ? TASK_UNIT_FACTORS[unit as LengthUnit]
    : 1;
}

/** `$INSUNITS` codes the drawing import understands. */
export function unit_of_insunits(code: string): LengthUnit | null {
  const text = code.trim();
  if (!/^[+-]?\d+$/.test(text)) return null;
  switch (Number(text)) {
    case 1:
      return 'inch';
    case 2:
      return 'feet';
    case 4:
      return 'mm';
    case 5:
      return 'cm';
    case 6:
      return 'meter';
    default:
      return null;
  }
}

export function file_extension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function file_stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? name : name.slice(0, dot);
}
