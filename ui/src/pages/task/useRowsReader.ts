// A view that lists stored rows registers with the task editor while it is shown, so the
// rows saved after its last read are kept for it until it reads again.
import { useEffect, useRef, type RefObject } from 'react';
import type { StoredRowsReader, TaskEditor } from '../../lib/task/editor';

export function useRowsReader(editor: TaskEditor): RefObject<StoredRowsReader | null> {
  const reader = useRef<StoredRowsReader | null>(null);
  useEffect(() => {
    const registered = editor.rowsReader();
    reader.current = registered;
    return () => {
      registered.close();
      if (reader.current === registered) reader.current = null;
    };
  }, [editor]);
  return reader;
}
