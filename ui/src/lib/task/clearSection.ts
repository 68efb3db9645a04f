// "Clear": removes every row of one section, rows on other pages included, as one undoable
// action. Pending edits are saved first so the deletion names every stored row.
import type { DataRequest } from '../../bridge/host';
import type { RowSection, TaskSnapshot } from '../../records/types';
import type { TaskEditor } from './editor';

export function clear_section(
  editor: TaskEditor,
  request: <T>(request: DataRequest) => Promise<T>,
  section: RowSection,
): Promise<void> {
  if (!editor.state.editable) return Promise.resolve();
  // One piece of work: an undo between the read of the stored rows and the deletion would
  // bring back a row the deletion does not name, and one while the deletion is saved would
  // leave the take-back below to undo the action before it.
  return editor.runWork(async () => {
    await editor.flush();
    const snapshot = await request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId });
    const rows = snapshot.rows.filter((row) => row.section === section);
    if (rows.length > 0) {
      editor.edit(rows.map((row) => ({ before: row, after: null })));
      try {
        await editor.flush();
      } catch (failure) {
        // A deletion that cannot be stored is taken back at once, so the list stays as it is.
        editor.undoOwnStep();
        throw failure;
      }
    }
    editor.setSelections({ ...editor.state.selections, [section]: new Set<string>() });
  });
}
