// What the inputs stage of the workspace works from: the task's stored rows (read 150 ms
// after opening and after every reload, and followed through the page's own saves), the
// stock validation of those rows with the pending edits laid over, the cells to mark, the
// material suggestions and the review of an issue.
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
import type { IssueList } from '../../lib/stockValidation/packedIssues';
import { RowChoiceIndex, row_places } from '../../lib/choices/rowChoices';
import type { EditorState, TaskEditor } from '../../lib/task/editor';
import { StoredRowsFollower, same_entries, stored_index, with_changes, type KnownRows } from '../../lib/task/knownRows';
import type { TaskRow, TaskSnapshot } from '../../records/types';
import type { MaterialChoices, ReviewTarget } from './grid/RowGrid';
import { useSteadyWhileHeld } from './useSteadyWhileHeld';

export const SNAPSHOT_DELAY_MS = 150;
export const REMOVED_ROW = 'This row was removed from the current inputs. Review the saved result details.';

type Request = <T>(request: DataRequest) => Promise<T>;

/**
 * The stored rows: as the last "snapshot" gave them, with the rows the page's saves stored
 * since laid over. The `generation` of a save whose rows are laid over asks for no snapshot;
 * any other (a reload, the end of a hold, a save the rows cannot simply follow) asks for one.
 */
function useStoredRows(editor: TaskEditor, state: EditorState, request: Request): KnownRows | null {
  const follower = useMemo(() => new StoredRowsFollower(), [editor]);
  const [known, setKnown] = useState<KnownRows | null>(null);
  // The generation of the last save laid over, while no other change of generation came after it.
  const followed = useRef<number | null>(null);
  useEffect(
    () =>
      editor.watchSaves((patch) => {
        const laid = follower.save(patch);
        followed.current = laid ? patch.generation : null;
        if (laid) setKnown(follower.known());
      }),
    [editor, follower],
  );
  const ready = state.task !== null;
  const generation = useSteadyWhileHeld(state.generation, state.readsHeld);
  // Only the newest read counts; a late answer to an older one is dropped.
  const latest = useRef(0);
  useEffect(() => {
    const task = editor.state.task;
    if (!ready || !task || (generation === followed.current && follower.knows(task.revision))) return undefined;
    const ticket = ++latest.current;
    const timer = setTimeout(() => {
      request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId }).then(
        (snapshot) => {
          if (ticket !== latest.current) return;
          follower.read(snapshot.rows, snapshot.task.revision);
          setKnown(follower.known());
        },
        (failure: unknown) => {
          if (ticket === latest.current) editor.setError(failure_text(failure));
        },
      );
    }, SNAPSHOT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [editor, follower, request, ready, generation]);
  useEffect(() => () => void (latest.current += 1), []);
  // Views held stand still, and follow what was stored meanwhile once the hold ends.
  return useSteadyWhileHeld(known, state.readsHeld);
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
  stockIssues: IssueList;
  fieldMessages: FieldMap;
  fieldLabels: FieldMap;
  choices: MaterialChoices;
  reviewTarget: ReviewTarget | null;
  /** Marks the issue's row for the grids; false (with the banner's message) when the row is gone. */
  review: (issue: StockIssue, stock: boolean) => boolean;
}

const NO_ISSUES: StockIssue[] = [];
const NO_CHANGES: ReadonlyMap<string, TaskRow | null> = new Map();
const NO_KNOWN_ROWS: KnownRows = { rows: [], saved: NO_CHANGES };

/** The grades and profiles the grids offer: the catalog, the inventory's values and the task's own. */
function useMaterialChoices(
  editor: TaskEditor,
  request: Request,
  task: EditorState['task'],
  stored: readonly TaskRow[] | null,
  changes: ReadonlyMap<string, TaskRow | null>,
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
    [indexes, settings.grade, changes],
  );
  const profiles = useMemo(() => indexes.profiles.values(settings.profile, changes), [indexes, settings.profile, changes]);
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

/**
 * What to lay over the stored rows as last read: the rows saved since, then the pending ones;
 * the same map while those stay the same rows, as they do when a save moves the pending rows
 * among the saved ones, so nothing is checked again for a save.
 */
function useLaidOver(
  saved: ReadonlyMap<string, TaskRow | null>,
  changes: ReadonlyMap<string, TaskRow | null>,
  dirtyTick: number,
): ReadonlyMap<string, TaskRow | null> {
  const last = useRef<ReadonlyMap<string, TaskRow | null> | null>(null);
  return useMemo(() => {
    // A copy: the editor changes its map in place; `dirtyTick` says when.
    const next = new Map(saved);
    for (const [id, row] of changes) next.set(id, row);
    if (last.current === null || !same_entries(last.current, next)) last.current = next;
    return last.current;
  }, [saved, changes, dirtyTick]);
}

export function useTaskInputs(editor: TaskEditor, state: EditorState, request: Request = send_request): TaskInputs {
  const known = useStoredRows(editor, state, request);
  const stored = known?.rows ?? null;
  const { readsHeld } = state;
  const task = useSteadyWhileHeld(state.task, readsHeld);
  const dirtyTick = useSteadyWhileHeld(state.dirtyTick, readsHeld);
  const changes = useLaidOver(known?.saved ?? NO_CHANGES, state.changes, dirtyTick);

  const [stockIssues, setStockIssues] = useState<IssueList>(NO_ISSUES);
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
  }, [kind, settings, stored, changes]);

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

  const storedRef = useRef(known);
  storedRef.current = known;
  const fieldsRef = useRef(fieldMessages);
  fieldsRef.current = fieldMessages;
  const review = useCallback(
    (issue: StockIssue, stock: boolean): boolean => {
      const current = editor.state;
      const id = stock ? issue.stockIds[0] : issue.partId;
      const pending = with_changes(storedRef.current?.saved ?? NO_CHANGES, current.changes);
      const found =
        id === undefined ? undefined : pending.has(id) ? pending.get(id) : storedRef.current?.rows.find((row) => row.id === id);
      if (!found || !current.task) {
        editor.setError(REMOVED_ROW);
        return false;
      }
      // The grid pages the stored rows and draws the pending ones over them: the row's page
      // is the one its stored place falls on, a pending deletion above it still counted.
      const index = stored_index(storedRef.current ?? NO_KNOWN_ROWS, found.section, found.id);
      // A stock cell is named only by the first issue that marks it; a later issue names the
      // cells of its own part, and the same fields are marked on the stock row.
      const marked = fieldsRef.current.get(found.id);
      const field =
        issue.fields.find((cell) => cell.rowId === found.id)?.field ??
        (stock ? issue.fields.find((cell) => marked?.has(cell.field))?.field : undefined) ??
        (current.task.kind === '2d' ? 'name' : 'label');
      setReviewIssues([issue]);
      setReviewTarget({ rowId: found.id, section: found.section, index, position: found.position, field, token: Date.now() });
      return true;
    },
    [editor],
  );

  const choices = useMaterialChoices(editor, request, task, stored, changes);
  return { stockIssues, fieldMessages, fieldLabels, choices, reviewTarget, review };
}
