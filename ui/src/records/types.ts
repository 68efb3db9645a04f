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

export type RowSection = 'parts' | 'stock';

/** One row of a task's parts or stock list; `data` is the row document only the page reads. */
export interface TaskRow {
  id: string;
  section: RowSection;
  position: number;
  data: Record<string, unknown>;
}

/** The reply of "snapshot": the task and all its rows, by position, then id. */
export interface TaskSnapshot {
  task: Task;
  rows: TaskRow[];
}

/** One optimization of a task. */
export interface Run {
  id: string;
  taskId: string;
  revision: number;
  kind: TaskKind;
  status: string;
  summary: Record<string, unknown> | null;
  metadata: Record<string, unknown> | null;
  error: string | null;
  createdAt: string;
}

/** A point of a lot or row outline, in millimetres. */
export interface OutlinePoint {
  x: number;
  y: number;
}

/** An outline in millimetres: the outer ring and its holes. */
export interface Outline {
  outer: OutlinePoint[];
  holes: OutlinePoint[][];
}

/** A stock lot of the inventory; lengths in millimetres, `reserved` derived on every read. */
export interface Lot {
  id: string;
  name: string;
  kind: TaskKind;
  material: string;
  grade: string;
  profile: string;
  thickness: number | null;
  length: number;
  width: number | null;
  quantity: number;
  reserved: number;
  cost: number | null;
  location: string;
  geometry: Outline | null;
  isRemnant: boolean;
  source: string | null;
}
