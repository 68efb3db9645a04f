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
import { issue_field_labels, issue_field_messages } from '../../lib/stockValidation/fieldMaps';
import { StockValidationRunner } from '../../lib/stockValidation/runner';
import type { StockIssue } from '../../lib/stockValidation/validateStock';
import { overlay_pending, type EditorState, type TaskEditor } from '../../lib/task/editor';
import type { TaskRow, TaskSnapshot } from '../../records/types';
import type { MaterialChoices, ReviewTarget } from './grid/RowGrid';

export const SNAPSHOT_DELAY_MS = 150;
export const REMOVED_ROW = 'This row was removed from the current inputs. Review the saved result details.';

type Request = <T>(request: DataRequest) => Promise<T>;

/** The stored rows as the last "snapshot" gave them; reread after every reload and save. */
function useSnapshotRows(editor: TaskEditor, state: EditorState, request: Request): TaskRow[] | null {
  const [rows, setRows] = useState<TaskRow[] | null>(null);
  const ready = state.task !== null;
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
  }, [editor, request, ready, state.generation]);
  return rows;
}

/** The texts a key holds on the task and its rows, the task's own first. */
function texts_of(first: unknown, rows: readonly TaskRow[], key: string): string[] {
  const out: string[] = [];
  if (typeof first === 'string') out.push(first);
  for (const row of rows) {
    const value = row.data[key];
    if (typeof value === 'string') out.push(value);
  }
  return out;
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
  /** The stored rows with the pending edits laid over; null until the first snapshot. */
  rows: TaskRow[] | null;
  stockIssues: StockIssue[];
  fieldMessages: ReturnType<typeof issue_field_messages>;
  fieldLabels: ReturnType<typeof issue_field_labels>;
  choices: MaterialChoices;
  reviewTarget: ReviewTarget | null;
  /** Marks the issue's row for the grids; false (with the banner's message) when the row is gone. */
  review: (issue: StockIssue, stock: boolean) => boolean;
}

export function useTaskInputs(editor: TaskEditor, state: EditorState, request: Request = send_request): TaskInputs {
  const stored = useSnapshotRows(editor, state, request);
  const { task, changes, dirtyTick } = state;
  const rows = useMemo(
    () => (stored ? overlay_pending(stored, changes) : null),
    // The change map is changed in place; `dirtyTick` says when.
    [stored, changes, dirtyTick],
  );

  const [stockIssues, setStockIssues] = useState<StockIssue[]>([]);
  const runner = useRef<StockValidationRunner | null>(null);
  if (runner.current === null) {
    runner.current = new StockValidationRunner({
      onIssues: setStockIssues,
      onError: (text) => editor.setError(text),
    });
  }
  useEffect(() => () => runner.current?.stop(), []);
  useEffect(() => {
    if (task && rows) runner.current!.run({ task, rows });
  }, [task, rows]);

  const [reviewIssues, setReviewIssues] = useState<StockIssue[]>([]);
  const [reviewTarget, setReviewTarget] = useState<ReviewTarget | null>(null);
  const revision = task?.revision;
  useEffect(() => setReviewIssues([]), [editor, dirtyTick, revision]);

  const highlighted = useMemo(() => [...stockIssues, ...reviewIssues], [stockIssues, reviewIssues]);
  const fieldMessages = useMemo(() => issue_field_messages(highlighted), [highlighted]);
  const fieldLabels = useMemo(() => issue_field_labels(highlighted), [highlighted]);

  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const fieldsRef = useRef(fieldMessages);
  fieldsRef.current = fieldMessages;
  const review = useCallback(
    (issue: StockIssue, stock: boolean): boolean => {
      const current = editor.state;
      const id = stock ? issue.stockIds[0] : issue.partId;
      const all = rowsRef.current ?? [];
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


  const inventory = useInventoryChoices(editor, request);
  const settings = (task?.settings ?? {}) as Record<string, unknown>;
  const choices = useMemo<MaterialChoices>(() => {
    const list = rows ?? [];
    const inTask = { grades: texts_of(settings.grade, list, 'grade'), profiles: texts_of(settings.profile, list, 'profile') };
    const merged = merge_inventory_choices(inventory[0]!, inventory[1]!, inTask);
    return { grades: merged.grades, profiles: merged.profiles };
  }, [rows, settings.grade, settings.profile, inventory]);

  return { rows, stockIssues, fieldMessages, fieldLabels, choices, reviewTarget, review };
}
