// One task editor per open workspace, and how views follow it.
import { createContext, useContext, useEffect, useMemo, useSyncExternalStore } from 'react';
import { send_request } from '../../bridge/host';
import { TaskEditor, type EditorState } from '../../lib/task/editor';
import { page_recovery_store } from '../../lib/task/recoveryStore';

export type EditorFactory = (taskId: string) => TaskEditor;

export const page_editor_factory: EditorFactory = (taskId) =>
  new TaskEditor(taskId, { request: send_request, store: page_recovery_store() });

/** How the workspace makes its editor; a test page may hand in its own to reach it. */
export const EditorFactoryContext = createContext<EditorFactory>(page_editor_factory);

/** The editor of the task (a new one for each task id), opened while the view is shown. */
export function useTaskEditor(taskId: string): { editor: TaskEditor; state: EditorState } {
  const factory = useContext(EditorFactoryContext);
  const editor = useMemo(() => factory(taskId), [factory, taskId]);
  useEffect(() => {
    editor.open();
    return () => editor.close();
  }, [editor]);
  const state = useSyncExternalStore(editor.subscribe, () => editor.state);
  return { editor, state };
}
