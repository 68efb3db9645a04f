import type { ChoiceKey } from '../../lib/choices/inventoryChoices';

/** How the catalog names each list; the tabs come in CATEGORY_ORDER, not in stored order. */
export const CATEGORIES: Record<ChoiceKey, { label: string; singular: string }> = {
  materials: { label: 'Materials', singular: 'material' },
  grades: { label: 'Grades', singular: 'grade' },
  profiles: { label: 'Profiles', singular: 'profile' },
  locations: { label: 'Storage locations', singular: 'storage location' },
};
export const CATEGORY_ORDER: readonly ChoiceKey[] = ['materials', 'grades', 'profiles', 'locations'];
