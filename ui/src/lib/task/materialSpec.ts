// Material identity of linear rows: what a row inherits from the task, the key by which
// rows and stock are grouped (the desktop program's key, character for character) and
// the caption users read.
import { to_lower, trim_text } from '../text/unicode';

export interface MaterialSpec {
  material: string;
  grade: string;
  profile: string;
}

const PARTS = ['material', 'grade', 'profile'] as const;

function text_of(value: unknown): string {
  return trim_text(typeof value === 'string' ? value : String(value));
}

/**
 * A row's material, grade and profile: the row's own value, or the default's when the row
 * has none (absent or null). An empty text in the row means unspecified and does not inherit.
 */
export function material_spec_of(data: Record<string, unknown>, defaults: Record<string, unknown>): MaterialSpec {
  const pick = (key: (typeof PARTS)[number]): string => {
    const own = data[key];
    if (own !== undefined && own !== null) return text_of(own);
    const inherited = defaults[key];
    return inherited === undefined || inherited === null ? '' : text_of(inherited);
  };
  return { material: pick('material'), grade: pick('grade'), profile: pick('profile') };
}

/** The JSON list of the three texts, trimmed and lower-cased; equal keys are compatible. */
export function material_spec_key(spec: MaterialSpec): string {
  return JSON.stringify([spec.material, spec.grade, spec.profile].map((part) => to_lower(trim_text(part))));
}

export function material_spec_caption(spec: MaterialSpec): string {
  return `${spec.material} / ${spec.grade || 'Unspecified grade'} / ${spec.profile || 'Unspecified profile'}`;
}

function spec_value(value: unknown): MaterialSpec | null {
  if (Array.isArray(value)) {
    const [material, grade, profile] = value as unknown[];
    if (value.length !== 3 || typeof material !== 'string' || typeof grade !== 'string' || typeof profile !== 'string') {
      return null;
    }
    return { material, grade, profile };
  }
  if (typeof value !== 'object' || value === null) return null;
  const { material, grade, profile } = value as Record<string, unknown>;
  if (typeof material !== 'string' || typeof grade !== 'string' || typeof profile !== 'string') return null;
  return { material, grade, profile };
}

/** The caption of an item's `materialSpec` (a result plan or cut), or empty text when it has none. */
export function material_caption_of(item: { materialSpec?: unknown } | null | undefined): string {
  const spec = spec_value(item?.materialSpec);
  return spec ? material_spec_caption(spec) : '';
}
