// The fixed texts of the record pages, by kind of record.
import type { EntityKind } from '../../records/types';

export const PLURALS: Record<EntityKind, string> = { customer: 'customers', project: 'projects', job: 'jobs' };

export const HEADINGS: Record<EntityKind, { title: string; text: string }> = {
  customer: { title: 'Customers', text: 'The people and companies you build for.' },
  project: { title: 'Projects', text: 'Keep related jobs, drawings and cutting plans together.' },
  job: { title: 'Jobs', text: 'Every cutting job, ready when you need it.' },
};

export const FIRST_RECORD_TEXTS: Record<EntityKind, string> = {
  project: 'Create a project, add your cutting jobs, and keep everything in one place.',
  job: 'Create a standalone job or group your work inside a project.',
  customer: 'Add a customer to connect their projects and contact details.',
};

export const NAME_PLACEHOLDERS: Record<EntityKind, string> = {
  customer: 'Company or customer name',
  project: 'e.g. Warehouse mezzanine',
  job: 'e.g. Main support frames',
};

export const DELETE_TEXTS: Record<EntityKind, [string, string]> = {
  job: [
    'This permanently removes this job and all its tasks, parts and stock inputs, imported files, and saved cutting and material plans. This cannot be undone.',
    'Any reserved stock will become available again. Jobs with recorded production cannot be deleted. Stop any running optimization first.',
  ],
  project: [
    'This removes the project and its notes. This cannot be undone.',
    'Linked jobs and all their tasks and plans will be kept as standalone jobs. You can find them in Jobs.',
  ],
  customer: [
    'This removes the customer and their contact details. This cannot be undone.',
    'Linked projects and jobs will be kept with no customer assigned.',
  ],
};

export function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}
