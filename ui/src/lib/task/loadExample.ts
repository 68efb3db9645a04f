// "Load example": fills an empty task with the example rows of its kind.
import type { DataRequest } from '../../bridge/host';
import type { TaskSnapshot } from '../../records/types';
import { overlay_pending, type TaskEditor } from './editor';
import { example_rows } from './rows';

export const EXAMPLE_NEEDS_EMPTY_TASK = 'Create an empty task to load the example without replacing your work.';

/** Saves, checks that the task has no rows, inserts the examples as one edit, saves and reloads. */
export async function load_example(editor: TaskEditor, request: <T>(request: DataRequest) => Promise<T>): Promise<void> {
  if (!editor.state.editable) return;
  await editor.flush();
  const snapshot = await request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId });
  const { task, changes } = editor.state;
  if (!task) return;
  if (overlay_pending(snapshot.rows, changes).length > 0) throw new Error(EXAMPLE_NEEDS_EMPTY_TASK);
  editor.edit(example_rows(task).map((row) => ({ before: null, after: row })));
  await editor.flush();
  await editor.refresh();
}
