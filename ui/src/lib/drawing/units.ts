import type { LengthUnit } from './types';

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
