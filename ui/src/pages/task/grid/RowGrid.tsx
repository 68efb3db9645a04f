// The parts or stock list of a task as a spreadsheet-like grid. Stored rows come from the
// desktop program 80 at a time; the task editor's pending changes are laid over them, so
// an edit shows at once and never reloads the page. Every change is one action of the
// editor, undone and saved like any other.
import { ClipboardPaste, Copy, Eye, EyeOff, PackagePlus, Pencil, Plus, Trash2, Warehouse } from 'lucide-react';
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { failure_text, send_request, type DataRequest } from '../../../bridge/host';
import { miter_view_box, row_faces, shape_cards, type ShapeCardData } from '../../../lib/drawing/rowFaces';
import type { FieldMap } from '../../../lib/stockValidation/fieldMaps';
import { LaidOver, type EditorState, type RowEdit, type TaskEditor } from '../../../lib/task/editor';
import { ANGLE_SUGGESTIONS, grid_columns } from '../../../lib/task/gridColumns';
import { current_rows, duplicated_rows, pasted_rows, with_value } from '../../../lib/task/gridEdits';
import { section_extent } from '../../../lib/task/positions';
import { lot_from_stock_row } from '../../../lib/task/receiveStock';
import { new_task_row, stock_row_from_lot } from '../../../lib/task/rows';
import { miter_cuts_of, settings_of, unit_of } from '../../../lib/task/settings';
import type { Lot, RowSection, Task, TaskRow } from '../../../records/types';
import { BusyIndicator, ErrorBanner, Pager, SearchBox } from '../../../widgets';
import { BulkEditDialog } from './BulkEditDialog';
import { follow_drag, TextMeasure } from './cellPointer';
import { EndCutsDialog } from './EndCutsDialog';
import { GridRow, type EditingCell, type RowTools } from './GridRow';
import { InventoryDialog } from './InventoryDialog';
import { PasteDialog } from './PasteDialog';
import { ReceiveStockDialog, type ReceiptForm } from './ReceiveStockDialog';
import { drawing_badge, RowDrawingDialog } from './RowDrawingDialog';
import { useDrawnRows } from './useDrawnRows';
import { useReview, type ReviewTarget } from './useReview';
import { GRID_PAGE_SIZE, page_key, useGridPage } from './useGridPage';
import { useSteadyWhileHeld } from '../useSteadyWhileHeld';
import './rowGrid.css';

export type { ReviewTarget } from './useReview';

/** How long a page may take to load before the grid says it is loading over the rows shown meanwhile. */
const SLOW_LOAD_MS = 400;

/** Rows drawn at most: a page of stored rows and room for pending ones. */
export const GRID_MAX_DRAWN = 100;

export interface MaterialChoices {
  grades: readonly string[];
  profiles: readonly string[];
}

export interface RowGridProps {
  editor: TaskEditor;
  state: EditorState;
  section: RowSection;
  /** Layout only: a tighter grid. */
  compact?: boolean;
  /** Asks the workspace to confirm clearing the section. */
  onClear: () => void;
  /** Raised by the workspace after a clear: the grid returns to its first page without a search. */
  clearCount: number;
  fieldMessages: FieldMap;
  fieldLabels: FieldMap;
  choices: MaterialChoices;
  reviewTarget: ReviewTarget | null;
  request?: <T>(request: DataRequest) => Promise<T>;
}

type Dialog =
  | { kind: 'paste' }
  | { kind: 'bulk'; count: number }
  | { kind: 'inventory' }
  | { kind: 'receive'; row: TaskRow; error: string }
  | { kind: 'endCuts'; row: TaskRow }
  | { kind: 'drawing'; row: TaskRow }
  | null;

const NO_TOOLS: RowTools = { drawingBadge: null, card: null, endCuts: false };

/** A focused control of a drawn row: the row and the control's place among the row's controls. */
interface FocusPlace {
  element: HTMLElement;
  /** The row's element: the place in the grid the row is drawn at. */
  rowElement: HTMLElement;
  rowId: string;
  /** The cell of the control, when it is one. */
  cell: string | undefined;
  index: number;
  selection: [number | null, number | null] | null;
  /** Whether the whole text of the control was selected. */
  all: boolean;
  /** Whether the user chose this row: pressed in it, typed into it or went to it by a key from another row. */
  chosen: boolean;
}

/** Where the caret goes in a cell that turns into its control. */
type Caret = EditingCell['selection'];

const ROW_CONTROLS = 'input, select, button, [tabindex]';

function focus_place(body: HTMLElement | null, chosenRow: string | null): FocusPlace | null {
  const active = document.activeElement;
  if (!body || !(active instanceof HTMLElement) || !body.contains(active)) return null;
  const row = active.closest<HTMLElement>('tr[data-row]');
  if (!row) return null;
  const field = active instanceof HTMLInputElement && active.type !== 'checkbox' ? active : null;
  return {
    element: active,
    rowElement: row,
    rowId: row.dataset.row!,
    cell: active.dataset.cell,
    index: [...row.querySelectorAll(ROW_CONTROLS)].indexOf(active),
    selection: field ? [field.selectionStart, field.selectionEnd] : null,
    all: field !== null && field.selectionStart === 0 && field.selectionEnd === field.value.length,
    chosen: row.dataset.row === chosenRow,
  };
}

/**
 * Keeps the focus with its row when the rows drawn change under it. When the page drawn
 * has changed (`turned`) and the row is no longer drawn, the focus stays at its place, in
 * the row drawn there now, unless the user chose that row: a key meant for it must not
 * reach another one. `caret` is told where the caret goes before a cell shown as text is
 * focused. Answers false when the focus had to leave the grid with its row.
 */
function follow_focus(body: HTMLElement | null, place: FocusPlace | null, turned: boolean, caret: (next: Caret | null) => void): boolean {
  if (!body || !place) return true;
  const active = document.activeElement;
  let row = body.querySelector<HTMLElement>(`tr[data-row="${CSS.escape(place.rowId)}"]`);
  if (!row && turned && !place.chosen && body.contains(place.rowElement)) row = place.rowElement;
  if (!row) {
    // Its row is gone: so is the focus, as with the row's element.
    if (active instanceof HTMLElement && body.contains(active)) active.blur();
    return false;
  }
  // The element focused is in its row still, or the row's edited cell has its control again
  // where the row went; the focus goes to the same cell or control of the row otherwise.
  if (active === place.element && row.contains(active)) return true;
  const controls = row.querySelectorAll<HTMLElement>(ROW_CONTROLS);
  const control = row.contains(active)
    ? active
    : ((place.cell !== undefined ? row.querySelector<HTMLElement>(`[data-cell="${CSS.escape(place.cell)}"]`) : null) ??
      controls[Math.min(place.index, controls.length - 1)]);
  if (!(control instanceof HTMLElement)) return true;
  if (control !== active) {
    caret(place.selection === null ? null : place.all ? 'all' : (place.selection[0] ?? 0));
    control.focus({ preventScroll: true });
    caret(null);
  }
  if (place.selection && control instanceof HTMLInputElement && row.dataset.row === place.rowId) {
    control.setSelectionRange(place.selection[0], place.selection[1]);
  }
  return true;
}

/** Whether the load of `key` has taken longer than a quick one: a quick load changes nothing else on the grid. */
function useSlowLoad(loading: boolean, key: string): boolean {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    if (!loading) return undefined;
    const timer = setTimeout(() => setSlow(true), SLOW_LOAD_MS);
    return () => {
      clearTimeout(timer);
      setSlow(false);
    };
  }, [loading, key]);
  return slow;
}

function grid_title(task: Pick<Task, 'kind'>, section: RowSection): string {
  if (section === 'parts') return task.kind === '2d' ? 'Parts' : 'Cut list';
  return task.kind === '2d' ? 'Sheet stock' : 'Stock lengths';
}

function inserts(rows: readonly TaskRow[]): RowEdit[] {
  return rows.map((row) => ({ before: null, after: row }));
}

export function RowGrid(props: RowGridProps) {
  const { editor, state, section, reviewTarget } = props;
  const request = props.request ?? send_request;
  const task = state.task!;
  const taskId = task.id;
  const editable = state.editable;
  const settings = settings_of(task);
  const miterCuts = miter_cuts_of(settings);
  const linear = task.kind !== '2d';
  const columns = useMemo(() => grid_columns(task, section), [task.kind, task.settings, section]);
  // Each save gives the task a new revision; the rows depend only on its kind and settings.
  const rowTask = useMemo(() => ({ kind: task.kind, settings: task.settings }), [task.kind, task.settings]);

  const [search, setSearch] = useState('');
  const [offset, setOffset] = useState(0);
  const [error, setError] = useState('');
  const [dialog, setDialog] = useState<Dialog>(null);
  const [busy, setBusy] = useState(false);
  const [previews, setPreviews] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [editing, setEditing] = useState<EditingCell | null>(null);
  // Where the caret goes in the next cell shown as text that gets the focus: Tab, Enter and
  // the arrow keys select its text, a press puts the caret by the press, anything else (a
  // review) puts it at the start, as the web view does for a control.
  const nextCaret = useRef<Caret | null>(null);
  const measure = useRef<TextMeasure | null>(null);
  const endDrag = useRef<(() => void) | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const scrollToEnd = useRef(false);
  const ids = useId();

  const generation = useSteadyWhileHeld(state.generation, state.readsHeld);
  const page = useGridPage(request, editor, taskId, section, search, offset, generation, setError);
  const key = page_key(taskId, section, search, offset);
  const current = page !== null && page.key === key;
  // While another page or search of this list loads, the rows shown so far stay, as a failed
  // load leaves them: the grid keeps its height, so the page around it is not laid out
  // again, and changes once, when the new rows are there; they take over the elements of
  // the rows before them (rows are keyed by place) instead of building new ones.
  const shownPage = page !== null && page.taskId === taskId && page.section === section ? page : null;
  const slowLoad = useSlowLoad(!current, key);
  // A cell being edited leaves with its page.
  useEffect(() => setEditing(null), [key]);
  // Another page or search is shown from its top. The scroll offset is followed rather than
  // read, since reading it would lay out the grid before its new rows are all in.
  const scrolled = useRef(false);
  const shownKey = shownPage?.key;
  useLayoutEffect(() => {
    if (scrolled.current && scroller.current) scroller.current.scrollTop = 0;
  }, [shownKey]);

  const { changes, saved } = state;
  const dirtyTick = useSteadyWhileHeld(state.dirtyTick, state.readsHeld);
  const rows = useMemo(() => {
    // Rows saved since the page was read are shown as they were while pending, until it is read again.
    const pending = new LaidOver(saved, shownPage?.readAt ?? Infinity, changes);
    const shown: TaskRow[] = [];
    const onPage = new Set<string>();
    if (shownPage) {
      for (const stored of shownPage.rows) {
        onPage.add(stored.id);
        if (!pending.has(stored.id)) shown.push(stored);
        else {
          const row = pending.get(stored.id);
          if (row) shown.push(row);
        }
      }
    }
    if (search === '') {
      for (const [id, row] of pending.entries()) {
        if (shown.length >= GRID_MAX_DRAWN) break;
        if (row && row.section === section && !onPage.has(id)) shown.push(row);
      }
    }
    return shown.length > GRID_MAX_DRAWN ? shown.slice(0, GRID_MAX_DRAWN) : shown;
    // The editor changes its maps in place; `dirtyTick` and `generation` tell when.
  }, [shownPage, changes, saved, generation, dirtyTick, search, section]);
  const { rows: drawn, complete: drawnComplete } = useDrawnRows(rows, shownPage?.offset ?? offset, shownKey);
  // Rows keyed by place keep their elements when the rows move under them (an undo bringing
  // back a row above): the focus then goes on with its row, as it would with its element.
  // On a page turn it stays where it is, in the row of the new page drawn there.
  // A row the user pressed in, typed into or went to by a key from another row (Enter, the
  // arrows, Tab) is theirs while the focus stays in it: a page drawn into its place then
  // takes the focus out instead of handing it to another row.
  const chosenRow = useRef<string | null>(null);
  // The row a key was pressed in, while that key is handled: the focus it moves to another
  // row goes there by the user's choice.
  const keyRow = useRef<string | null>(null);
  const focusPlace = useRef<FocusPlace | null>(null);
  focusPlace.current = focus_place(body.current, chosenRow.current);
  const drawnPage = `${shownKey ?? ''} ${drawnComplete}`;
  const focusPage = useRef(drawnPage);
  useLayoutEffect(() => {
    const turned = focusPage.current !== drawnPage;
    focusPage.current = drawnPage;
    const place = focusPlace.current;
    if (!follow_focus(body.current, place, turned, (caret) => (nextCaret.current = caret))) {
      // Its cell is not to take the focus back should the row be drawn again.
      if (editing !== null && editing.rowId === place?.rowId) setEditing(null);
      return;
    }
    // A cell shown as text keeps the focus when another row is drawn into its place (a page
    // coming in just as Tab reached the cell): it still turns into its control, or typing
    // would go nowhere.
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || !active.classList.contains('cell-text') || !body.current?.contains(active)) return;
    const rowId = active.dataset.rowId;
    const cellKey = active.dataset.cell;
    if (rowId === undefined || cellKey === undefined) return;
    if (editing !== null && editing.rowId === rowId && editing.key === cellKey) return;
    setEditing({ rowId, key: cellKey, selection: editing !== null && editing.key === cellKey ? editing.selection : (nextCaret.current ?? 0) });
  });

  // Row tools depend only on the row itself, so each is worked out once per row version.
  const toolCache = useRef(new WeakMap<TaskRow, RowTools>());
  const tools_of = useCallback(
    (row: TaskRow): RowTools => {
      let tools = toolCache.current.get(row);
      if (!tools) {
        const faces = row_faces(row.data);
        tools = {
          drawingBadge: faces.length > 0 ? drawing_badge(row.data) : null,
          card: shape_cards([row], task.kind, section, miterCuts)[0] ?? null,
          endCuts: linear && section === 'parts' && miterCuts,
        };
        toolCache.current.set(row, tools);
      }
      return tools;
    },
    [task.kind, section, miterCuts, linear],
  );
  useEffect(() => {
    toolCache.current = new WeakMap();
  }, [tools_of]);
  const rowTools = drawn.map((entry) => tools_of(entry.row));
  const cards = rowTools.map((tools) => tools.card).filter((card): card is ShapeCardData => card !== null);
  const box = miter_view_box(cards);
  // One object while the box stays the same, so unchanged rows are not drawn again.
  const viewBox = useMemo(() => box, [box.x, box.y, box.width, box.height]);

  const selection = state.selections[section];
  const set_selection = useCallback(
    (next: ReadonlySet<string>) => editor.setSelections({ ...editor.state.selections, [section]: next }),
    [editor, section],
  );

  // ---- following the workspace -------------------------------------------------------

  const firstClear = useRef(props.clearCount);
  useEffect(() => {
    if (props.clearCount === firstClear.current) return;
    firstClear.current = props.clearCount;
    setSearch('');
    setOffset(0);
  }, [props.clearCount]);

  useReview(reviewTarget, {
    section,
    body,
    page: shownPage,
    current,
    complete: drawnComplete,
    search,
    drawn: rows,
    setSearch,
    setOffset,
  });

  useEffect(() => {
    if (!scrollToEnd.current || !current) return;
    scrollToEnd.current = false;
    const frame = requestAnimationFrame(() => {
      const box = scroller.current;
      if (box) box.scrollTop = box.scrollHeight;
    });
    return () => cancelAnimationFrame(frame);
  }, [current, rows]);

  // ---- actions -----------------------------------------------------------------------

  const fail = useCallback((failure: unknown) => setError(failure_text(failure)), []);
  const extent = () => section_extent(request, taskId, section, editor.state.changes);
  const selected_rows = () => current_rows(request, taskId, [...editor.state.selections[section]], editor);

  const add_row = () => {
    extent().then((found) => {
      editor.edit(inserts([new_task_row(task, section, found.next)]));
      setSearch('');
      setOffset(Math.floor(found.total / GRID_PAGE_SIZE) * GRID_PAGE_SIZE);
      scrollToEnd.current = true;
    }, fail);
  };

  const duplicate = () => {
    Promise.all([selected_rows(), extent()]).then(([chosen, found]) => {
      editor.edit(inserts(duplicated_rows(chosen, found.next)));
      set_selection(new Set());
    }, fail);
  };

  const remove = () => {
    selected_rows().then((chosen) => {
      editor.edit(chosen.map((row) => ({ before: row, after: null })));
      set_selection(new Set());
    }, fail);
  };

  const paste = (text: string) => {
    setBusy(true);
    extent()
      .then(async (found) => {
        editor.edit(inserts(pasted_rows(task, section, columns, text, found.next)));
        await editor.flush();
      })
      .catch(fail)
      .finally(() => {
        setBusy(false);
        setDialog(null);
      });
  };

  const bulk = (field: string, value: string | null) => {
    selected_rows().then((chosen) => {
      editor.edit(chosen.map((row) => ({ before: row, after: with_value(row, field, value) })));
      setDialog(null);
    }, fail);
  };

  const choose_lot = (lot: Lot) => {
    extent().then((found) => {
      editor.edit(inserts([stock_row_from_lot(task, lot, found.next)]));
      setDialog(null);
    }, fail);
  };

  const open_receipt = () => {
    selected_rows().then((chosen) => {
      if (chosen.length === 1) setDialog({ kind: 'receive', row: chosen[0]!, error: '' });
    }, fail);
  };

  const receive = (row: TaskRow, form: ReceiptForm) => {
    setBusy(true);
    const lot = lot_from_stock_row(task, row, { quantity: form.quantity, location: form.location });
    request<Lot>({ type: 'receive_stock', lot, reason: form.reason })
      .then((stored) => {
        const latest = editor.state.changes.get(row.id) ?? row;
        editor.edit([{ before: latest, after: with_value(latest, 'inventoryLotId', stored.id) }]);
        setDialog(null);
      })
      .catch((failure: unknown) => setDialog({ kind: 'receive', row, error: failure_text(failure) }))
      .finally(() => setBusy(false));
  };

  const on_cell = useCallback(
    (row: TaskRow, field: string, value: string) => {
      chosenRow.current = row.id;
      editor.edit([{ before: row, after: with_value(row, field, value) }]);
    },
    [editor],
  );
  const on_select = useCallback(
    (id: string, selected: boolean) => {
      const next = new Set(editor.state.selections[section]);
      if (selected) next.add(id);
      else next.delete(id);
      set_selection(next);
    },
    [editor, section, set_selection],
  );
  const on_expand = useCallback((id: string) => {
    setExpanded((open) => {
      const next = new Set(open);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);
  const on_end_cuts = useCallback((row: TaskRow) => setDialog({ kind: 'endCuts', row }), []);
  const on_drawing = useCallback((row: TaskRow) => setDialog({ kind: 'drawing', row }), []);
  const on_edit_cell = useCallback((rowId: string, key: string) => {
    const selection = nextCaret.current ?? 0;
    nextCaret.current = null;
    setEditing({ rowId, key, selection });
  }, []);
  const on_leave_cell = useCallback((rowId: string, key: string) => {
    setEditing((cell) => (cell && cell.rowId === rowId && cell.key === key ? null : cell));
  }, []);

  // Arrow keys and Enter move down or up a column; grade and profile keep them for their suggestions.
  const on_key_down = (event: KeyboardEvent<HTMLTableSectionElement>) => {
    const target = event.target as HTMLElement;
    const cell = target.dataset.cell;
    if (cell === undefined || cell === 'grade' || cell === 'profile') return;
    const step = event.key === 'ArrowDown' || event.key === 'Enter' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    const cells = [...(body.current?.querySelectorAll<HTMLElement>('[data-cell]') ?? [])];
    const next = cells[cells.indexOf(target) + step * columns.length];
    event.preventDefault();
    if (!next) return;
    nextCaret.current = 'all';
    next.focus();
    nextCaret.current = null;
  };

  // A press anywhere in a cell enters it with the caret by the press, and a drag from there
  // selects, as in a text field. The field itself, choices, check boxes and the row's tools
  // answer a press themselves.
  const on_mouse_down = (event: MouseEvent<HTMLTableSectionElement>) => {
    const target = event.target as Element;
    chosenRow.current = target.closest<HTMLElement>('tr[data-row]')?.dataset.row ?? null;
    if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
    if (target.closest('button, a, select, input[type="checkbox"]')) return;
    const cell = target.closest('td')?.querySelector<HTMLElement>('[data-cell]');
    if (!cell || (target === cell && cell instanceof HTMLInputElement)) return;
    event.preventDefault();
    if (cell instanceof HTMLSelectElement) {
      cell.focus();
      return;
    }
    measure.current ??= new TextMeasure();
    const field = cell instanceof HTMLInputElement ? cell : null;
    const offset = measure.current.offset_at(cell, field ? field.value : (cell.textContent ?? ''), event.clientX);
    if (field) {
      field.focus();
      field.setSelectionRange(offset, offset);
    } else {
      nextCaret.current = offset;
      cell.focus();
      nextCaret.current = null;
    }
    const selector = `input[data-row-id="${CSS.escape(cell.dataset.rowId ?? '')}"][data-cell="${CSS.escape(cell.dataset.cell ?? '')}"]`;
    endDrag.current?.();
    endDrag.current = follow_drag(() => body.current?.querySelector<HTMLInputElement>(selector) ?? null, offset, measure.current);
  };
  useEffect(() => () => endDrag.current?.(), []);
  // The user's row stays theirs while the focus stays in it, and a key that takes the focus
  // from one row to another chooses the row it reaches. A focus that comes into the rows
  // from elsewhere (Tab from the pager, a review) reaches a place, not a row chosen.
  const on_focus = (event: FocusEvent<HTMLTableSectionElement>) => {
    const row = (event.target as Element).closest<HTMLElement>('tr[data-row]')?.dataset.row;
    if (row === chosenRow.current) return;
    const from = keyRow.current;
    chosenRow.current = row !== undefined && from !== null && from !== row ? row : null;
  };
  const on_blur = (event: FocusEvent<HTMLTableSectionElement>) => {
    // A window that loses the focus gives it back to the same control.
    const next = event.relatedTarget;
    if (document.hasFocus() && !(next instanceof Node && event.currentTarget.contains(next))) chosenRow.current = null;
  };

  // ---- view --------------------------------------------------------------------------

  const title = grid_title(task, section);
  const shownSelected = rows.length > 0 && rows.every((row) => selection.has(row.id));
  const toggle_visible = (checked: boolean) => {
    const next = new Set(selection);
    for (const row of rows) {
      if (checked) next.add(row.id);
      else next.delete(row.id);
    }
    set_selection(next);
  };
  const live_row = (row: TaskRow) => editor.state.changes.get(row.id) ?? rows.find((shown) => shown.id === row.id) ?? row;
  const itemWord = section === 'parts' ? 'part' : 'stock row';
  const unit = unit_of(settings);

  return (
    <section
      className={props.compact ? 'grid-panel compact' : 'grid-panel'}
      aria-label={title}
      onKeyDownCapture={(event) => {
        if (event.key === 'Tab') nextCaret.current = 'all';
        const target = event.target as Element;
        const row = body.current?.contains(target) ? (target.closest<HTMLElement>('tr[data-row]')?.dataset.row ?? null) : null;
        keyRow.current = row;
        // A key moves the focus while it is handled, Tab just after its handlers, before any timer.
        if (row !== null) window.setTimeout(() => (keyRow.current = null), 0);
      }}
      onKeyUpCapture={(event) => {
        if (event.key === 'Tab') nextCaret.current = null;
      }}
    >
      <header className="grid-head">
        <div>
          <h2>
            {title} {page ? <span className="grid-count">{page.total.toLocaleString()}</span> : null}
          </h2>
          <p>
            {section === 'parts'
              ? 'What do you need to make?'
              : 'Add stock sizes to purchase, use Inventory for material on hand, or combine both. Blank quantity means unlimited planning stock.'}
          </p>
          {linear && section === 'parts' && miterCuts ? (
            <p className="grid-note">
              Length = overall tip-to-tip span. End angles: 0° square, positive /, negative \. Select End cuts to preview
              and choose directions.
            </p>
          ) : null}
        </div>
        <div className="grid-actions">
          {cards.length > 0 ? (
            <button type="button" className="button" onClick={() => setPreviews((on) => !on)}>
              {previews ? <EyeOff aria-hidden="true" size={16} /> : <Eye aria-hidden="true" size={16} />}
              {previews ? 'Hide previews' : 'Previews'}
            </button>
          ) : null}
          <button type="button" className="button" title="Paste tab-separated rows" disabled={!editable} onClick={() => setDialog({ kind: 'paste' })}>
            <ClipboardPaste aria-hidden="true" size={16} /> Paste
          </button>
          {section === 'stock' ? (
            <button type="button" className="button" disabled={!editable} onClick={() => setDialog({ kind: 'inventory' })}>
              <Warehouse aria-hidden="true" size={16} /> Inventory
            </button>
          ) : null}
          <button type="button" className="button primary" disabled={!editable} onClick={add_row}>
            <Plus aria-hidden="true" size={16} /> Add row
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />

      <div className="grid-tools">
        <SearchBox
          value={search}
          placeholder={`Search ${section}…`}
          onChange={(value) => {
            setSearch(value);
            setOffset(0);
          }}
        />
        <span className="grid-hint">{selection.size > 0 ? `${selection.size.toLocaleString()} selected` : 'Tab to move · Enter for next row'}</span>
        <span className="grid-tool-buttons">
          {section === 'stock' ? (
            <button type="button" className="button" disabled={!editable || selection.size !== 1} onClick={open_receipt}>
              <PackagePlus aria-hidden="true" size={16} /> Receive as physical stock
            </button>
          ) : null}
          <button
            type="button"
            className="button"
            disabled={!editable || selection.size === 0}
            onClick={() => setDialog({ kind: 'bulk', count: selection.size })}
          >
            <Pencil aria-hidden="true" size={16} /> Bulk edit
          </button>
          <button type="button" className="button" disabled={!editable || selection.size === 0} onClick={duplicate}>
            <Copy aria-hidden="true" size={16} /> Duplicate
          </button>
          <button type="button" className="button" disabled={!editable || selection.size === 0} onClick={remove}>
            <Trash2 aria-hidden="true" size={16} /> Delete
          </button>
        </span>
      </div>

      <div className="grid-frame">
        <div
          className="grid-scroll"
          ref={scroller}
          onScroll={(event) => {
            scrolled.current = event.currentTarget.scrollTop > 0;
          }}
        >
          <table className="row-grid" aria-busy={current || error ? undefined : true}>
            <thead>
              <tr>
                <th className="row-number" scope="col">
                  #
                </th>
                <th className="row-select" scope="col">
                  <input
                    type="checkbox"
                    aria-label="Select visible rows"
                    checked={shownSelected}
                    disabled={rows.length === 0}
                    onChange={(event) => toggle_visible(event.target.checked)}
                  />
                </th>
                {columns.map((column) => (
                  <th key={column.key} scope="col" className={`col-${column.key}`}>
                    {column.header}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody ref={body} onKeyDown={on_key_down} onMouseDown={on_mouse_down} onFocus={on_focus} onBlur={on_blur}>
              {drawn.map(({ row, number }, index) => (
                <GridRow
                  key={index}
                  task={rowTask}
                  section={section}
                  row={row}
                  number={number}
                  columns={columns}
                  selected={selection.has(row.id)}
                  editable={editable}
                  editing={editing !== null && editing.rowId === row.id ? editing : null}
                  messages={props.fieldMessages.get(row.id)}
                  labels={props.fieldLabels.get(row.id)}
                  expanded={expanded.has(row.id)}
                  tools={rowTools[index] ?? NO_TOOLS}
                  showCard={previews}
                  miterViewBox={viewBox}
                  gradeList={`${ids}-grades`}
                  profileList={`${ids}-profiles`}
                  angleList={`${ids}-angles`}
                  onCell={on_cell}
                  onEditCell={on_edit_cell}
                  onLeaveCell={on_leave_cell}
                  onSelect={on_select}
                  onExpand={on_expand}
                  onEndCuts={on_end_cuts}
                  onDrawing={on_drawing}
                />
              ))}
            </tbody>
          </table>
          {rows.length === 0 && current ? (
            <p className="grid-empty">
              {search !== '' ? 'No matching rows.' : `Add your first ${itemWord}, paste a list, or import a file.`}
            </p>
          ) : null}
          {rows.length === 0 && !current && !error ? <BusyIndicator /> : null}
        </div>
        {rows.length > 0 && slowLoad && !error ? (
          <div className="grid-loading">
            <BusyIndicator />
          </div>
        ) : null}
      </div>
      <datalist id={`${ids}-grades`}>
        {props.choices.grades.map((grade) => (
          <option key={grade} value={grade} />
        ))}
      </datalist>
      <datalist id={`${ids}-profiles`}>
        {props.choices.profiles.map((profile) => (
          <option key={profile} value={profile} />
        ))}
      </datalist>
      <datalist id={`${ids}-angles`}>
        {ANGLE_SUGGESTIONS.map((angle) => (
          <option key={angle} value={angle} />
        ))}
      </datalist>

      <footer className="grid-foot">
        <Pager
          offset={offset}
          total={page?.total ?? 0}
          size={GRID_PAGE_SIZE}
          onChange={setOffset}
          action={
            <span className="grid-foot-actions">
              <button type="button" className="button" disabled={!editable} onClick={props.onClear}>
                Clear
              </button>
              <button type="button" className="button" disabled={!editable} onClick={add_row}>
                <Plus aria-hidden="true" size={16} /> Add row
              </button>
            </span>
          }
        />
      </footer>

      {dialog?.kind === 'paste' ? (
        <PasteDialog section={section} columns={columns} busy={busy} onPaste={paste} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'bulk' ? (
        <BulkEditDialog
          count={dialog.count}
          columns={columns}
          linear={linear}
          busy={busy}
          onApply={bulk}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog?.kind === 'inventory' ? (
        <InventoryDialog kind={task.kind} request={request} onChoose={choose_lot} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'receive' ? (
        <ReceiveStockDialog
          row={dialog.row}
          busy={busy}
          error={dialog.error}
          onReceive={(form) => receive(dialog.row, form)}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog?.kind === 'endCuts' ? (
        <EndCutsDialog row={live_row(dialog.row)} unit={unit} editable={editable} onChange={on_cell} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'drawing' ? <RowDrawingDialog row={live_row(dialog.row)} onClose={() => setDialog(null)} /> : null}
    </section>
  );
}
