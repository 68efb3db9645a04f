// The results stage of the workspace: the results panel with the task's editor behind it, a
// re-run with the locks of an edited sheet, the review of an unplaced part in the input grids
// and the way to the inventory.
import type { EditorState, TaskEditor } from '../../../lib/task/editor';
import type { LockApply } from '../../../lib/task/runControl';
import type { StockIssue } from '../../../lib/stockValidation/validateStock';
import { EmptyDrawing } from '../../../components/piece/PieceDrawing';
import { ResultsPanel } from './ResultsPanel';

export interface ResultsSlotProps {
  editor: TaskEditor;
  state: EditorState;
  /** Optimize again with the locked and moved placements of one edited sheet ("Apply & re-nest"). */
  onRenest: (locks: LockApply) => Promise<void>;
  /** Shows the row of an issue in the input grids (its stock row when `stock`). */
  onReview: (issue: StockIssue, stock: boolean) => void;
  onOpenInventory: () => void;
}

export function ResultsSlot({ editor, state, onRenest, onReview, onOpenInventory }: ResultsSlotProps) {
  if (!state.task) return <EmptyDrawing />;
  return (
    <ResultsPanel
      task={state.task}
      runs={state.runs}
      saveStatus={state.saveStatus}
      layoutDirty={state.layoutDirty}
      setLayoutDirty={editor.setLayoutDirty}
      generation={state.generation}
      setError={editor.setError}
      flush={editor.flush}
      refresh={editor.refresh}
      onRerun={onRenest}
      // An explanation has the shape of a stock issue; its code may also name a reason of the run.
      onReview={(explanation, stock) => onReview(explanation as StockIssue, stock)}
      onOpenInventory={onOpenInventory}
    />
  );
}
