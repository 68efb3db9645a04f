// Where new rows go: one past the largest position the section holds, stored or pending.
// Counting rows would not do: positions have gaps after deletions, and a search narrows
// the count, so a count can put a new row among the existing ones.
import type { DataRequest } from '../../bridge/host';
import type { Page, RowSection, TaskRow } from '../../records/types';

type Request = <T>(request: DataRequest) => Promise<T>;

export interface SectionExtent {
  /** Stored rows of the section, unfiltered. */
  total: number;
  /** The next free position after every stored and pending row of the section. */
  next: number;
}

/** The largest stored position of a section, or -1 without rows: the last row in position order. */
async function last_stored_position(request: Request, taskId: string, section: RowSection): Promise<{ total: number; last: number }> {
  const first = await request<Page<TaskRow>>({ type: 'rows', taskId, section, query: '', offset: 0, limit: 1 });
  if (first.total === 0) return { total: 0, last: -1 };
  if (first.total === 1) return { total: 1, last: first.items[0]?.position ?? 0 };
  const tail = await request<Page<TaskRow>>({ type: 'rows', taskId, section, query: '', offset: first.total - 1, limit: 1 });
  return { total: first.total, last: tail.items[0]?.position ?? first.total - 1 };
}

export function next_pending_position(changes: ReadonlyMap<string, TaskRow | null>, section: RowSection, after: number): number {
  let largest = after;
  for (const row of changes.values()) {
    if (row && row.section === section && row.position > largest) largest = row.position;
  }
  return largest + 1;
}

export async function section_extent(
  request: Request,
  taskId: string,
  section: RowSection,
  changes: ReadonlyMap<string, TaskRow | null>,
): Promise<SectionExtent> {
  const { total, last } = await last_stored_position(request, taskId, section);
  return { total, next: next_pending_position(changes, section, last) };
}
