// The record forms the host answers with (keys as the host writes them).

export type EntityKind = 'customer' | 'project' | 'job';

export interface Entity {
  id: string;
  kind: EntityKind;
  name: string;
  parentId: string | null;
  customerId: string | null;
  data: Record<string, unknown> | null;
  updatedAt: string;
}

export type TaskKind = '1d' | '2d';

export interface Task {
  id: string;
  jobId: string;
  name: string;
  kind: TaskKind;
  revision: number;
  settings: unknown;
  status: string;
  sourceTaskId?: string | null;
}

export interface Page<T> {
  items: T[];
  total: number;
}

export interface Dashboard {
  projects?: number;
  jobs?: number;
  available?: number;
  reserved?: number;
}
