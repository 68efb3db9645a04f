// One page of a section's stored rows, straight from the desktop program. Only the reply
// to the newest request is kept: a late answer for an earlier page or search is dropped.
import { useEffect, useRef, useState } from 'react';
import { failure_text, type DataRequest } from '../../../bridge/host';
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
}

export function page_key(taskId: string, section: RowSection, search: string, offset: number): string {
  return JSON.stringify([taskId, section, search, offset]);
}

export function useGridPage(
  request: <T>(request: DataRequest) => Promise<T>,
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

  useEffect(() => {
    const ticket = ++latest.current;
    const key = page_key(taskId, section, search, offset);
    request<Page<TaskRow>>({ type: 'rows', taskId, section, query: search, offset, limit: GRID_PAGE_SIZE }).then(
      (reply) => {
        if (ticket === latest.current) setPage({ key, taskId, section, search, offset, rows: reply.items, total: reply.total });
      },
      (failure: unknown) => {
        if (ticket === latest.current) onErrorRef.current(failure_text(failure));
      },
    );
  }, [request, taskId, section, search, offset, generation]);

  // Nothing arrives after the grid is gone.
  useEffect(() => () => void (latest.current += 1), []);
  return page;
}
