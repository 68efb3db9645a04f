// What the inputs stage of the workspace works from: the task's stored rows (read 150 ms
// after opening and after every save), the stock validation of those rows with the pending
// edits laid over, the cells to mark, the material suggestions and the review of an issue.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { failure_text, send_request, type DataRequest } from '../../bridge/host';
import {
  INVENTORY_CHOICES_SETTING,
  empty_choices,
  merge_inventory_choices,
  read_inventory_choices,
  type InventoryChoices,
} from '../../lib/choices/inventoryChoices';
import { field_highlights, type FieldHighlights, type FieldMap } from '../../lib/stockValidation/fieldMaps';
import { StockValidationRunner } from '../../lib/stockValidation/runner';
import type { StockIssue } from '../../lib/stockValidation/validateStock';
import { RowChoiceIndex, row_places } from '../../lib/choices/rowChoices';
import { overlay_pending, type EditorState, type TaskEditor } from '../../lib/task/editor';
import type { TaskRow, TaskSnapshot } from '../../records/types';
import type { MaterialChoices, ReviewTarget } from './grid/RowGrid';
import { useSteadyWhileHeld } from './useSteadyWhileHeld';

export const SNAPSHOT_DELAY_MS = 150;
export const REMOVED_ROW = 'This row was removed from the current inputs. Review the saved result details.';

type Request = <T>(request: DataRequest) => Promise<T>;

/** The stored rows as the last "snapshot" gave them; reread after every reload and save. */
function useSnapshotRows(editor: TaskEditor, state: EditorState, request: Request): TaskRow[] | null {
  const [rows, setRows] = useState<TaskRow[] | null>(null);
  const ready = state.task !== null;
  const generation = useSteadyWhileHeld(state.generation, state.readsHeld);
  useEffect(() => {
    if (!ready) return undefined;
    let alive = true;
    const timer = setTimeout(() => {
      request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId }).then(
        (snapshot) => alive && setRows(snapshot.rows),
        (failure: unknown) => alive && editor.setError(failure_text(failure)),
      );
    }, SNAPSHOT_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [editor, request, ready, generation]);
  return rows;
}

/** The saved material catalog and the values the inventory holds, read once when the task opens. */
function useInventoryChoices(editor: TaskEditor, request: Request): InventoryChoices[] {
  const [saved, setSaved] = useState<InventoryChoices | null>(null);
  const [inUse, setInUse] = useState<InventoryChoices | null>(null);
  useEffect(() => {
    let alive = true;
    request<Record<string, unknown>>({ type: 'settings' }).then(
      (settings) => alive && setSaved(read_inventory_choices(settings?.[INVENTORY_CHOICES_SETTING])),
      // Suggestions are a help; without the catalog the grids offer the rest.
      () => undefined,
    );
    request({ type: 'inventory_options' }).then(
      (options) => alive && setInUse(read_inventory_choices(options)),
      (failure: unknown) => alive && editor.setError(failure_text(failure)),
    );
    return () => {
      alive = false;
    };
  }, [editor, request]);
  return useMemo(() => [saved ?? empty_choices(), inUse ?? empty_choices()], [saved, inUse]);
}

export interface TaskInputs {
  /** The stored rows as last read; null until the first snapshot. Pending edits are not laid over. */
  stored: TaskRow[] | null;
  stockIssues: StockIssue[];
  fieldMessages: FieldMap;
  fieldLabels: FieldMap;
  choices: MaterialChoices;
  reviewTarget: ReviewTarget | null;
  /** Marks the issue's row for the grids; false (with the banner's message) when the row is gone. */
  review: (issue: StockIssue, stock: boolean) => boolean;
}

const NO_ISSUES: StockIssue[] = [];

/** The grades and profiles the grids offer: the catalog, the inventory's values and the task's own. */
function useMaterialChoices(
  editor: TaskEditor,
  request: Request,
  task: EditorState['task'],
  stored: TaskRow[] | null,
  changes: EditorState['changes'],
  dirtyTick: number,
): MaterialChoices {
  const inventory = useInventoryChoices(editor, request);
  // The stored rows are counted once per read; an edit lays only the pending rows over them.
  const indexes = useMemo(() => {
    const rows = stored ?? [];
    const places = row_places(rows);
    return { grades: new RowChoiceIndex(rows, 'grade', places), profiles: new RowChoiceIndex(rows, 'profile', places) };
  }, [stored]);
  const settings = (task?.settings ?? {}) as Record<string, unknown>;
  const grades = useMemo(
    () => indexes.grades.values(settings.grade, changes),
    // The change map is changed in place; `dirtyTick` says when.
    [indexes, settings.grade, changes, dirtyTick],
  );
  const profiles = useMemo(() => indexes.profiles.values(settings.profile, changes), [indexes, settings.profile, changes, dirtyTick]);
  const inTask = useSameList(grades, profiles);
  return useMemo<MaterialChoices>(() => {
    const merged = merge_inventory_choices(inventory[0]!, inventory[1]!, inTask);
    return { grades: merged.grades, profiles: merged.profiles };
  }, [inTask, inventory]);
}

function same_list(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

/** The task's grades and profiles, the same object while neither list changed. */
function useSameList(grades: string[], profiles: string[]): { grades: string[]; profiles: string[] } {
  const last = useRef({ grades, profiles });
  if (!same_list(last.current.grades, grades) || !same_list(last.current.profiles, profiles)) last.current = { grades, profiles };
  return last.current;
}

export function useTaskInputs(editor: TaskEditor, state: EditorState, request: Request = send_request): TaskInputs {
  const stored = useSnapshotRows(editor, state, request);
  const { changes, readsHeld } = state;
  const task = useSteadyWhileHeld(state.task, readsHeld);
  const dirtyTick = useSteadyWhileHeld(state.dirtyTick, readsHeld);

  const [stockIssues, setStockIssues] = useState<StockIssue[]>(NO_ISSUES);
  const runner = useRef<StockValidationRunner | null>(null);
  if (runner.current === null) {
    runner.current = new StockValidationRunner({
      onIssues: setStockIssues,
      onError: (text) => editor.setError(text),
    });
  }
  useEffect(() => () => runner.current?.stop(), []);
  // A save gives the task a new revision but changes nothing the check reads: it runs again
  // on a new read of the stored rows, an edit, or other settings.
  const taskRef = useRef(task);
  taskRef.current = task;
  const kind = task?.kind;
  const settings = task?.settings;
  useEffect(() => {
    const shown = taskRef.current;
    if (shown && stored) runner.current!.run(shown, stored, changes);
    // The change map is changed in place; `dirtyTick` says when.
  }, [kind, settings, stored, changes, dirtyTick]);

  const [reviewIssues, setReviewIssues] = useState<StockIssue[]>(NO_ISSUES);
  const [reviewTarget, setReviewTarget] = useState<ReviewTarget | null>(null);
  const revision = task?.revision;
  // Cleared by every edit: the same empty list, so nothing that depends on it is worked out again.
  useEffect(() => setReviewIssues(NO_ISSUES), [editor, dirtyTick, revision]);

  const highlights = useRef<FieldHighlights | null>(null);
  const { messages: fieldMessages, labels: fieldLabels } = useMemo(() => {
    highlights.current = field_highlights(stockIssues, reviewIssues, highlights.current);
    return highlights.current;
  }, [stockIssues, reviewIssues]);

  const storedRef = useRef(stored);
  storedRef.current = stored;
  const fieldsRef = useRef(fieldMessages);
  fieldsRef.current = fieldMessages;
  const review = useCallback(
    (issue: StockIssue, stock: boolean): boolean => {
      const current = editor.state;
      const id = stock ? issue.stockIds[0] : issue.partId;
      const all = overlay_pending(storedRef.current ?? [], current.changes);
      const found = id === undefined ? undefined : (current.changes.get(id) ?? all.find((row) => row.id === id));
      if (!found || !current.task) {
        editor.setError(REMOVED_ROW);
        return false;
      }
      const section = all
        .filter((row) => row.section === found.section)
        .sort((a, b) => a.position - b.position || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
      const index = section.findIndex((row) => row.id === found.id);
      // A stock cell is named only by the first issue that marks it; a later issue names the
      // cells of its own part, and the same fields are marked on the stock row.
      const marked = fieldsRef.current.get(found.id);
      const field =
        issue.fields.find((cell) => cell.rowId === found.id)?.field ??
        (stock ? issue.fields.find((cell) => marked?.has(cell.field))?.field : undefined) ??
        (current.task.kind === '2d' ? 'name' : 'label');
      setReviewIssues([issue]);
      setReviewTarget({ rowId: found.id, section: found.section, index: Math.max(0, index), field, token: Date.now() });
      return true;
    },
    [editor],
  );

  const choices = useMaterialChoices(editor, request, task, stored, changes, dirtyTick);
  return { stored, stockIssues, fieldMessages, fieldLabels, choices, reviewTarget, review };
}
