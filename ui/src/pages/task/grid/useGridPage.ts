// One page of a section's stored rows, straight from the desktop program. Only the reply
// to the newest request is kept: a late answer for an earlier page or search is dropped.
import { useEffect, useRef, useState } from 'react';
import { failure_text, type DataRequest } from '../../../bridge/host';
import type { StoredRowsReader, TaskEditor } from '../../../lib/task/editor';
import { same_row } from '../../../lib/stockValidation/storedRows';
import type { Page, RowSection, TaskRow } from '../../../records/types';

export const GRID_PAGE_SIZE = 80;

export interface LoadedPage {
  key: string;
  taskId: string;
  section: RowSection;
  search: string;
  offset: number;
  rows: TaskRow[];
  total: number;
  /** The editor's generation when the page was asked for: rows saved after it may be missing. */
  readAt: number;
}

export function page_key(taskId: string, section: RowSection, search: string, offset: number): string {
  return JSON.stringify([taskId, section, search, offset]);
}

/**
 * The rows read, where the page read before showed a row just as it is read now, that row's
 * object: a save reads the page again, and its rows are then drawn again only where they changed.
 */
function kept_rows(before: LoadedPage | null, key: string, rows: TaskRow[]): TaskRow[] {
  if (before === null || before.key !== key) return rows;
  const shown = new Map(before.rows.map((row) => [row.id, row]));
  return rows.map((row) => {
    const earlier = shown.get(row.id);
    return earlier !== undefined && same_row(earlier, row) ? earlier : row;
  });
}

export function useGridPage(
  request: <T>(request: DataRequest) => Promise<T>,
  editor: TaskEditor,
  taskId: string,
  section: RowSection,
  search: string,
  offset: number,
  generation: number,
  onError: (text: string) => void,
): LoadedPage | null {
  const [page, setPage] = useState<LoadedPage | null>(null);
  const latest = useRef(0);
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  // Registered with the editor while the grid is shown, so rows saved after its read are kept for it.
  const reader = useRef<StoredRowsReader | null>(null);
  useEffect(() => {
    const registered = editor.rowsReader();
    reader.current = registered;
    return () => {
      registered.close();
      if (reader.current === registered) reader.current = null;
    };
  }, [editor]);

  useEffect(() => {
    const ticket = ++latest.current;
    const key = page_key(taskId, section, search, offset);
    const readAt = editor.state.generation;
    request<Page<TaskRow>>({ type: 'rows', taskId, section, query: search, offset, limit: GRID_PAGE_SIZE }).then(
      (reply) => {
        if (ticket !== latest.current) return;
        reader.current?.readAt(readAt);
        setPage((before) => ({ key, taskId, section, search, offset, rows: kept_rows(before, key, reply.items), total: reply.total, readAt }));
      },
      (failure: unknown) => {
        if (ticket === latest.current) onErrorRef.current(failure_text(failure));
      },
    );
  }, [request, editor, taskId, section, search, offset, generation]);

  // Nothing arrives after the grid is gone.
  useEffect(() => () => void (latest.current += 1), []);
  return page;
}
