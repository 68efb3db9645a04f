import type { Entity, Task } from '../records/types';

export type NavigationSection = 'home' | 'project' | 'job' | 'inventory' | 'catalog' | 'customer' | 'production';
export type Section = NavigationSection | 'support' | 'settings';

/** The sidebar's navigation sections, in order. */
export const NAVIGATION: readonly { id: NavigationSection; label: string }[] = [
  { id: 'home', label: 'Overview' },
  { id: 'project', label: 'Projects' },
  { id: 'job', label: 'Jobs' },
  { id: 'inventory', label: 'Inventory' },
  { id: 'catalog', label: 'Material catalog' },
  { id: 'customer', label: 'Customers' },
  { id: 'production', label: 'Production' },
];

export function section_label(section: Section): string {
  if (section === 'support') return 'Help & support';
  if (section === 'settings') return 'Settings';
  return NAVIGATION.find((entry) => entry.id === section)?.label ?? '';
}

/** The breadcrumb's title: the open task, else the selected record, else the section. */
export function frame_title(section: Section, selectedEntity: Entity | null, openTask: Task | null): string {
  if (openTask) return openTask.name;
  if (selectedEntity) return selectedEntity.name;
  return section_label(section);
}
