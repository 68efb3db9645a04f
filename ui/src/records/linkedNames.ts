// The customer and project names shown beside a record. A job inside a project belongs
// to the project's customer, whatever customer the job record itself still carries.
import type { Entity } from './types';

export interface LinkedNames {
  customer: string;
  project: string;
}

export const UNAVAILABLE = 'Unavailable';
export const NO_CUSTOMER = 'No customer assigned';
export const LOADING = 'Loading…';

function in_project(record: Entity): boolean {
  return record.kind === 'job' && Boolean(record.parentId);
}

/** What a card shows while its lookups run. */
export function pending_names(record: Entity): LinkedNames {
  return {
    customer: record.customerId || in_project(record) ? LOADING : NO_CUSTOMER,
    project: record.parentId ? LOADING : 'Standalone',
  };
}

export type RecordLookup = (id: string) => Promise<Entity>;

/**
 * One lookup per id for a whole resolution: many cards naming the same project or customer
 * share one request, and records already at hand (the list itself, the open project) are
 * not asked for at all.
 */
export function record_lookup(known: readonly Entity[], fetch: RecordLookup): RecordLookup {
  const cache = new Map<string, Promise<Entity>>();
  for (const record of known) cache.set(record.id, Promise.resolve(record));
  return (id) => {
    let found = cache.get(id);
    if (!found) {
      found = fetch(id);
      cache.set(id, found);
    }
    return found;
  };
}

export async function linked_names(record: Entity, lookup: RecordLookup): Promise<LinkedNames> {
  let project: Entity | null = null;
  let projectName = 'Standalone';
  if (record.parentId) {
    try {
      project = await lookup(record.parentId);
      projectName = project.name;
    } catch {
      projectName = UNAVAILABLE;
    }
  }
  let customerId: string | null | undefined = record.customerId;
  if (in_project(record)) {
    if (!project) return { customer: UNAVAILABLE, project: projectName };
    customerId = project.customerId;
  }
  if (!customerId) return { customer: NO_CUSTOMER, project: projectName };
  try {
    return { customer: (await lookup(customerId)).name, project: projectName };
  } catch {
    return { customer: UNAVAILABLE, project: projectName };
  }
}
