// The customer, project and job choices of the production list and how each narrows the next.
import type { Entity } from '../../records/types';

export interface ProductionFilters {
  customerId: string;
  projectId: string;
  jobId: string;
}

export const NO_FILTERS: ProductionFilters = { customerId: '', projectId: '', jobId: '' };

export interface FilterChoices {
  customers: Entity[];
  projects: Entity[];
  jobs: Entity[];
}

/** By name in the locale's order, then by id, so equal names keep a fixed order. */
export function by_name(entities: readonly Entity[]): Entity[] {
  return [...entities].sort((a, b) => a.name.localeCompare(b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** The customer a job belongs to: its project's customer inside a project, else its own. */
export function job_customer(job: Entity, projectsById: ReadonlyMap<string, Entity>): string | null {
  if (job.parentId) return projectsById.get(job.parentId)?.customerId ?? null;
  return job.customerId;
}

export function projects_offered(choices: FilterChoices, filters: ProductionFilters): Entity[] {
  if (!filters.customerId) return choices.projects;
  return choices.projects.filter((project) => project.customerId === filters.customerId);
}

export function jobs_offered(choices: FilterChoices, filters: ProductionFilters): Entity[] {
  const projectsById = new Map(choices.projects.map((project) => [project.id, project]));
  return choices.jobs.filter(
    (job) =>
      (!filters.customerId || job_customer(job, projectsById) === filters.customerId) &&
      (!filters.projectId || job.parentId === filters.projectId),
  );
}

/** "Frame job · Workshop fit-out", "Frame job · Standalone", or "· Project" for a project not among the choices. */
export function job_choice_label(job: Entity, projectsById: ReadonlyMap<string, Entity>): string {
  if (!job.parentId) return `${job.name} · Standalone`;
  return `${job.name} · ${projectsById.get(job.parentId)?.name ?? 'Project'}`;
}

export function any_filter(filters: ProductionFilters): boolean {
  return filters.customerId !== '' || filters.projectId !== '' || filters.jobId !== '';
}

/** The fields of a "production" request: only the filters that are set. */
export function filter_fields(filters: ProductionFilters): Record<string, string> {
  const fields: Record<string, string> = {};
  if (filters.customerId) fields.customerId = filters.customerId;
  if (filters.projectId) fields.projectId = filters.projectId;
  if (filters.jobId) fields.jobId = filters.jobId;
  return fields;
}
