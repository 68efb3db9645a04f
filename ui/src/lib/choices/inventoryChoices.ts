// The material catalog: the user's preferred storage locations, materials, grades and
// profiles, stored as the one setting `inventoryChoices` and offered wherever stock is typed.
import { to_lower, trim_text } from '../text/unicode';

export const CHOICE_KEYS = ['locations', 'materials', 'grades', 'profiles'] as const;
export type ChoiceKey = (typeof CHOICE_KEYS)[number];

/** Four lists, each trimmed, without blanks and without values equal but for letter case. */
export type InventoryChoices = Record<ChoiceKey, string[]>;

/** The name of the stored setting. */
export const INVENTORY_CHOICES_SETTING = 'inventoryChoices';

export function empty_choices(): InventoryChoices {
  return { locations: [], materials: [], grades: [], profiles: [] };
}

/** Trims, drops blanks and keeps the first of values that differ only in letter case. */
export function clean_choice_list(values: Iterable<string>): string[] {
  const seen = new Set<string>();
  const cleaned: string[] = [];
  for (const value of values) {
    const trimmed = trim_text(value);
    if (trimmed === '') continue;
    const folded = to_lower(trimmed);
    if (seen.has(folded)) continue;
    seen.add(folded);
    cleaned.push(trimmed);
  }
  return cleaned;
}

/**
 * Reads any JSON value as a choices document: the stored setting (which other versions or
 * hands may have written) or the values in use, which come in the same shape.
 */
export function read_inventory_choices(value: unknown): InventoryChoices {
  const choices = empty_choices();
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return choices;
  const source = value as Record<string, unknown>;
  for (const key of CHOICE_KEYS) {
    const list = source[key];
    if (Array.isArray(list)) {
      choices[key] = clean_choice_list(list.filter((item): item is string => typeof item === 'string'));
    }
  }
  return choices;
}

/** Each list joined from all documents in the order given, then cleaned: earlier documents win. */
export function merge_inventory_choices(...documents: Partial<InventoryChoices>[]): InventoryChoices {
  const merged = empty_choices();
  for (const key of CHOICE_KEYS) {
    // Appended one by one: a catalog can be long and must not be spread into a call.
    const joined: string[] = [];
    for (const document of documents) {
      for (const value of document[key] ?? []) joined.push(value);
    }
    merged[key] = clean_choice_list(joined);
  }
  return merged;
}

/** True when the list holds the value, ignoring letter case and blanks around it. */
export function has_choice(list: readonly string[], value: string): boolean {
  const folded = to_lower(trim_text(value));
  return list.some((entry) => to_lower(entry) === folded);
}
