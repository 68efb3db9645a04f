// The task editor: every change of a task's rows or settings goes through it. Changes
// wait in memory over the stored task (and in the recovery store, in case the page
// dies) and are saved in the background as one patch, one save at a time, with an
// undo and redo history of the user's actions.
import { failure_text, type DataRequest } from '../../bridge/host';
import type { Run, Task, TaskRow } from '../../records/types';
import type { RecoveryDraft, RecoveryStore } from './recoveryStore';
import { laid_over, type SavedRow } from './overlay';
import type { SettingsDocument } from './settings';

export { overlay_pending, laid_over, LaidOver, type SavedRow } from './overlay';

/** One row change: an insert (no `before`), a deletion (no `after`) or an update. */
export interface RowEdit {
  before: TaskRow | null;
  after: TaskRow | null;
}

/** One user action, undone and redone as a whole. */
export interface HistoryEntry {
  edits: RowEdit[];
  settings?: { before: SettingsDocument; after: SettingsDocument };
}

export type SaveStatus =
  | 'Loading…'
  | 'All changes saved'
  | 'Recovered unsaved edits'
  | 'Unsaved changes'
  | 'Saving…'
  | 'Could not save';

export interface Selections {
  parts: ReadonlySet<string>;
  stock: ReadonlySet<string>;
}

/** What views read; replaced as a whole on every change, so views can compare it by identity. */
export interface EditorState {
  task: Task | null;
  runs: Run[];
  /** Pending row changes by row id: the whole new row, or null for a deletion. Do not change. */
  changes: ReadonlyMap<string, TaskRow | null>;
  /**
   * Rows saved since some view last read the stored rows, by row id with the generation the
   * save gave; a view lays those newer than its read under `changes` (`laid_over`). Changed in
   * place with `generation`. Do not change.
   */
  saved: ReadonlyMap<string, SavedRow>;
  pendingSettings: SettingsDocument | null;
  saveStatus: SaveStatus;
  error: string;
  generation: number;
  dirtyTick: number;
  recovery: RecoveryDraft | null;
  selections: Selections;
  layoutDirty: boolean;
  canUndo: boolean;
  canRedo: boolean;
  /** Whether the task as last read is a draft; nothing is edited otherwise. */
  editable: boolean;
  /**
   * True while a long series of saves runs (an import): views that read the stored task
   * or compute from the pending rows wait, and read once when the hold ends.
   */
  readsHeld: boolean;
}

/** A save of the editor: the revision it was made on, the revision and `generation` it gave, and the rows it stored (null: deleted). */
export interface SavedPatch {
  baseRevision: number;
  revision: number;
  generation: number;
  rows: ReadonlyMap<string, TaskRow | null>;
}

/** A view that shows stored rows it has read, registered so rows saved after its read are kept for it. */
export interface StoredRowsReader {
  /** The view now shows stored rows asked for at this generation. */
  readAt(generation: number): void;
  close(): void;
}

export interface EditorDependencies {
  request: <T>(request: DataRequest) => Promise<T>;
  store: RecoveryStore;
  /** Quiet time after the last change before the autosave; 600 ms unless a test says otherwise. */
  autosaveMs?: number;
  now?: () => Date;
}

export const AUTOSAVE_MS = 600;

export function row_id_of(edit: RowEdit): string {
  return (edit.after ?? edit.before)!.id;
}

function reversed(edits: readonly RowEdit[]): RowEdit[] {
  const out: RowEdit[] = new Array(edits.length);
  for (let i = 0; i < edits.length; i += 1) {
    const edit = edits[edits.length - 1 - i]!;
    out[i] = { before: edit.after, after: edit.before };
  }
  return out;
}

export class TaskEditor {
  readonly taskId: string;
  private readonly deps: EditorDependencies;
  private readonly autosaveMs: number;

  private task: Task | null = null;
  private runs: Run[] = [];
  private readonly changes = new Map<string, TaskRow | null>();
  private pendingSettings: SettingsDocument | null = null;
  private readonly undoStack: HistoryEntry[] = [];
  private readonly redoStack: HistoryEntry[] = [];
  private saveStatus: SaveStatus = 'Loading…';
  private error = '';
  private generation = 0;
  private dirtyTick = 0;
  private recovery: RecoveryDraft | null = null;
  private selections: Selections = { parts: new Set(), stock: new Set() };
  private layoutDirty = false;
  private readHolds = 0;
  private readonly saved = new Map<string, SavedRow>();
  /** The rows pending when the views' reads were held: the only rows those views show that a save can change. */
  private pendingAtHold: ReadonlySet<string> = new Set();
  /** Per registered view, the generation its shown stored rows were asked at. */
  private readonly readers = new Map<object, number>();
  /** The change made of many saves that runs now, if any. */
  private work: Promise<void> | null = null;
  /**
   * Set when a step of that change was refused and taken back: the save of the take-back
   * leaves the refusal shown, or a user who looked away would never learn that the step did
   * not happen. Their next action ends it, as does another message.
   */
  private keepRefusal = false;

  private snapshot: EditorState;
  private readonly listeners = new Set<() => void>();
  private readonly saveWatchers = new Set<(patch: SavedPatch) => void>();
  /** Raised by every open and close: replies of an earlier opening are dropped. */
  private epoch = 0;
  private open_ = false;
  private autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  private saveChain: Promise<void> = Promise.resolve();
  private recoveryRun: Promise<void> | null = null;
  private recoveryWanted = false;

  constructor(taskId: string, deps: EditorDependencies) {
    this.taskId = taskId;
    this.deps = deps;
    this.autosaveMs = deps.autosaveMs ?? AUTOSAVE_MS;
    this.snapshot = this.build_state();
  }

  // ---- views -------------------------------------------------------------------------

  get state(): EditorState {
    return this.snapshot;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Tells `watcher` of every save from now on, before views hear of the state it leaves; answers the ending. */
  watchSaves = (watcher: (patch: SavedPatch) => void): (() => void) => {
    this.saveWatchers.add(watcher);
    return () => this.saveWatchers.delete(watcher);
  };

  private build_state(): EditorState {
    return {
      task: this.task,
      runs: this.runs,
      changes: this.changes,
      saved: this.saved,
      pendingSettings: this.pendingSettings,
      saveStatus: this.saveStatus,
      error: this.error,
      generation: this.generation,
      dirtyTick: this.dirtyTick,
      recovery: this.recovery,
      selections: this.selections,
      layoutDirty: this.layoutDirty,
      canUndo: this.undoStack.length > 0,
      canRedo: this.redoStack.length > 0,
      editable: this.is_editable(),
      readsHeld: this.readHolds > 0,
    };
  }

  private emit(): void {
    this.snapshot = this.build_state();
    for (const listener of this.listeners) listener();
  }

  private is_editable(): boolean {
    return this.task?.status === 'draft';
  }

  // ---- opening and closing -----------------------------------------------------------

  /** Loads the task, its runs and its recovery draft; replies after `close` are dropped. */
  open(): void {
    const epoch = ++this.epoch;
    this.open_ = true;
    const alive = () => epoch === this.epoch;
    const draft = this.deps.store.read(this.taskId).catch((failure: unknown) => {
      if (alive()) this.set_error(`Editing recovery is unavailable: ${failure_text(failure)}`);
      return null;
    });
    Promise.all([this.deps.request<Task>({ type: 'task', taskId: this.taskId }), draft]).then(
      ([task, found]) => {
        if (alive()) this.arrive(task, found);
      },
      (failure: unknown) => {
        if (alive()) this.set_error(failure_text(failure));
      },
    );
    this.deps.request<Run[]>({ type: 'runs', taskId: this.taskId }).then(
      (runs) => {
        if (!alive()) return;
        this.runs = runs;
        this.emit();
      },
      (failure: unknown) => {
        if (alive()) this.set_error(failure_text(failure));
      },
    );
  }

  /** The workspace left the task: late replies are dropped and the autosave stops. */
  close(): void {
    this.epoch += 1;
    this.open_ = false;
    this.stop_autosave();
  }

  private arrive(task: Task, draft: RecoveryDraft | null): void {
    this.task = task;
    this.saveStatus = 'All changes saved';
    if (draft) {
      if (task.status === 'draft' && draft.revision === task.revision) {
        this.adopt_rows(draft);
        if (draft.settings !== null) {
          this.pendingSettings = draft.settings;
          this.task = { ...task, settings: draft.settings };
        }
        this.saveStatus = 'Recovered unsaved edits';
        this.mark_dirty();
      } else {
        this.recovery = draft;
      }
    }
    this.emit();
  }

  private adopt_rows(draft: RecoveryDraft): void {
    this.changes.clear();
    for (const [id, row] of draft.rows) this.changes.set(id, row);
  }

  // ---- editing -----------------------------------------------------------------------

  /**
   * Records row edits (a later edit of a row replaces the earlier one) and, when given,
   * new settings; with `recordHistory` the whole call is one undo step.
   */
  edit = (edits: readonly RowEdit[], recordHistory = true, settings?: SettingsDocument): void => {
    if (!this.is_editable() || !this.task) return;
    for (const edit of edits) this.changes.set(row_id_of(edit), edit.after);
    if (recordHistory) {
      const entry: HistoryEntry = { edits: [...edits] };
      if (settings !== undefined) entry.settings = { before: this.shown_settings(), after: settings };
      this.push_history(entry);
    }
    if (settings !== undefined) this.set_pending_settings(settings);
    this.changed();
  };

  changeSettings = (settings: SettingsDocument, recordHistory = true): void => {
    if (!this.is_editable() || !this.task) return;
    if (recordHistory) this.push_history({ edits: [], settings: { before: this.shown_settings(), after: settings } });
    this.set_pending_settings(settings);
    this.changed();
  };

  // While a change made of many saves runs, taking back one of its batches, or the action
  // before it, would change rows under it: a batch undone while it is saved is deleted again.
  undo = (): void => {
    if (this.work !== null) return;
    this.keepRefusal = false;
    this.take_back();
  };

  /**
   * Undo for the change of many saves that runs now, while the user's undo waits: a step of
   * it that cannot be stored is taken back at once.
   */
  undoOwnStep = (): void => {
    this.take_back();
    this.keepRefusal = this.error !== '';
  };

  private take_back(): void {
    if (!this.is_editable()) return;
    const entry = this.undoStack.pop();
    if (!entry) return;
    this.redoStack.push(entry);
    this.edit(reversed(entry.edits), false, entry.settings?.before);
  }

  redo = (): void => {
    if (!this.is_editable() || this.work !== null) return;
    const entry = this.redoStack.pop();
    if (!entry) return;
    this.keepRefusal = false;
    this.undoStack.push(entry);
    this.edit(entry.edits, false, entry.settings?.after);
  };

  private shown_settings(): SettingsDocument {
    return (this.task?.settings ?? {}) as SettingsDocument;
  }

  // Each entry is an action of the user, which ends a refusal kept on show.
  private push_history(entry: HistoryEntry): void {
    this.keepRefusal = false;
    this.undoStack.push(entry);
    this.redoStack.length = 0;
  }

  private set_pending_settings(settings: SettingsDocument): void {
    this.pendingSettings = settings;
    this.task = { ...this.task!, settings };
  }

  private changed(): void {
    this.request_recovery_write();
    this.saveStatus = 'Unsaved changes';
    this.mark_dirty();
    this.emit();
  }

  private mark_dirty(): void {
    this.dirtyTick += 1;
    this.stop_autosave();
    if (!this.open_) return;
    this.autosaveTimer = setTimeout(() => {
      this.autosaveTimer = null;
      // A failed save has shown its error already.
      this.flush().catch(() => undefined);
    }, this.autosaveMs);
  }

  private stop_autosave(): void {
    if (this.autosaveTimer !== null) clearTimeout(this.autosaveTimer);
    this.autosaveTimer = null;
  }

  // ---- saving ------------------------------------------------------------------------

  /**
   * Completes when the changes present now are stored, or fails with the error that
   * stopped it. Calls queue up: at most one patch is in flight, and changes made while
   * it is out go in the next pass.
   */
  flush = (): Promise<void> => {
    const loop = this.saveChain.then(
      () => this.save_loop(),
      () => this.save_loop(),
    );
    this.saveChain = loop.catch(() => undefined);
    return loop;
  };

  private has_pending(): boolean {
    return this.changes.size > 0 || this.pendingSettings !== null;
  }

  private async save_loop(): Promise<void> {
    // A task that is no longer a draft takes no save; its edits stay in the recovery store.
    while (this.task && this.is_editable() && this.has_pending()) await this.save_pass();
  }

  private async save_pass(): Promise<void> {
    const task = this.task!;
    const sent = new Map(this.changes);
    const sentSettings = this.pendingSettings;
    const upserts: TaskRow[] = [];
    const deletes: string[] = [];
    for (const [id, row] of sent) {
      if (row === null) deletes.push(id);
      else upserts.push(row);
    }
    await this.recovery_idle();
    this.saveStatus = 'Saving…';
    this.emit();
    const baseRevision = this.task!.revision;
    let revision: number;
    try {
      revision = await this.deps.request<number>({
        type: 'patch_rows',
        taskId: this.taskId,
        revision: baseRevision,
        patch: { upserts, deletes, settings: sentSettings },
      });
    } catch (failure) {
      this.saveStatus = 'Could not save';
      this.error = failure_text(failure);
      this.emit();
      await this.reread_status();
      throw failure;
    }
    for (const [id, row] of sent) {
      if (this.changes.has(id) && this.changes.get(id) === row) this.changes.delete(id);
    }
    if (this.pendingSettings === sentSettings) this.pendingSettings = null;
    this.task = { ...(this.task ?? task), revision };
    this.request_recovery_write();
    this.generation += 1;
    this.keep_saved(sent);
    for (const watcher of this.saveWatchers) watcher({ baseRevision, revision, generation: this.generation, rows: sent });
    if (!this.keepRefusal) this.error = '';
    this.saveStatus = this.has_pending() ? 'Unsaved changes' : 'All changes saved';
    this.emit();
    await this.recovery_idle();
  }

  // A refused save may mean the task was approved meanwhile; editing then stops.
  private async reread_status(): Promise<void> {
    try {
      const stored = await this.deps.request<Task>({ type: 'task', taskId: this.taskId });
      if (this.task && stored.status !== this.task.status) {
        this.task = { ...this.task, status: stored.status };
        this.emit();
      }
    } catch {
      // The status stays as last read.
    }
  }

  /** Reloads the task and its runs; the shown revision never goes back and pending settings stay shown. */
  refresh = async (): Promise<void> => {
    const epoch = this.epoch;
    const [stored, runs] = await Promise.all([
      this.deps.request<Task>({ type: 'task', taskId: this.taskId }),
      this.deps.request<Run[]>({ type: 'runs', taskId: this.taskId }),
    ]);
    if (epoch !== this.epoch) return;
    this.task = {
      ...stored,
      revision: Math.max(stored.revision, this.task?.revision ?? stored.revision),
      settings: this.pendingSettings ?? stored.settings,
    };
    this.runs = runs;
    this.generation += 1;
    this.emit();
  };

  // ---- recovery ----------------------------------------------------------------------

  /**
   * Writes the newest pending set. Writes run one after another; requests made while one
   * runs collapse into one write of the state as it then stands, so an older set never
   * lands after a newer one (nor after a deletion).
   */
  private request_recovery_write(): void {
    if (!this.task) return;
    this.recoveryWanted = true;
    if (this.recoveryRun === null) this.recoveryRun = this.run_recovery_writes();
  }

  private async run_recovery_writes(): Promise<void> {
    // Let the edits of this turn land first, so a burst of changes costs one write.
    await Promise.resolve();
    while (this.recoveryWanted) {
      this.recoveryWanted = false;
      const draft = this.current_draft();
      try {
        await this.deps.store.write(draft);
      } catch (failure) {
        this.set_error(`Editing recovery could not be saved: ${failure_text(failure)}`);
      }
    }
    this.recoveryRun = null;
  }

  private current_draft(): RecoveryDraft {
    return {
      taskId: this.taskId,
      revision: this.task?.revision ?? 0,
      rows: Array.from(this.changes),
      settings: this.pendingSettings,
      recordedAt: (this.deps.now?.() ?? new Date()).toISOString(),
    };
  }

  /** Completes when the newest requested recovery write has ended, whatever its outcome. */
  recovery_idle(): Promise<void> {
    return this.recoveryRun ?? Promise.resolve();
  }

  /** Answers the recovery dialog: apply the draft's edits to the current task, or drop them. */
  resolveRecovery = (apply: boolean): void => {
    const draft = this.recovery;
    if (!draft) return;
    if (!apply) {
      this.recovery = null;
      this.request_recovery_write();
      this.emit();
      return;
    }
    if (!this.is_editable()) return;
    this.recovery = null;
    this.adopt_rows(draft);
    if (draft.settings !== null) {
      this.changeSettings(draft.settings, false);
      return;
    }
    this.request_recovery_write();
    this.saveStatus = 'Recovered unsaved edits';
    this.mark_dirty();
    this.emit();
  };

  // ---- rows saved but not yet read back ----------------------------------------------

  /**
   * A save takes its rows out of `changes` at once, while a view's read of the stored rows
   * comes back later: until then the view would show, and its next edit would start from,
   * the rows as they were before the save. So the saved rows stay in `saved` until every
   * registered view has read the stored rows again.
   */
  private keep_saved(sent: ReadonlyMap<string, TaskRow | null>): void {
    const held = this.readHolds > 0;
    for (const [id, row] of sent) {
      // Views held stand still as they were when the hold began, and read everything again
      // when it ends: the rows an import adds meanwhile are never shown from memory.
      if (held && !this.pendingAtHold.has(id) && !this.saved.has(id)) continue;
      // Kept in the order of their last save, as they were pending.
      this.saved.delete(id);
      this.saved.set(id, { row, generation: this.generation });
    }
    this.prune_saved();
  }

  private prune_saved(): void {
    let oldest = Infinity;
    for (const generation of this.readers.values()) oldest = Math.min(oldest, generation);
    for (const [id, entry] of this.saved) if (entry.generation <= oldest) this.saved.delete(id);
  }

  /** Registers a view that lists stored rows; it reads them at the present generation or later. */
  rowsReader = (): StoredRowsReader => {
    const key = {};
    this.readers.set(key, this.generation);
    return {
      readAt: (generation) => {
        if (!this.readers.has(key)) return;
        this.readers.set(key, Math.max(generation, this.readers.get(key)!));
        this.prune_saved();
      },
      close: () => {
        this.readers.delete(key);
        this.prune_saved();
      },
    };
  };

  /**
   * Reads stored rows with `read`, and gives with the answer what to lay over them: the rows
   * saved while the read was on its way and the pending changes.
   */
  readRows = async <T>(read: () => Promise<T>): Promise<{ value: T; pending: ReadonlyMap<string, TaskRow | null> }> => {
    const reader = this.rowsReader();
    const generation = this.generation;
    try {
      const value = await read();
      return { value, pending: laid_over(this.saved, generation, this.changes) };
    } finally {
      reader.close();
    }
  };

  // ---- changes made of many saves ----------------------------------------------------

  /**
   * Runs a change of the task made of several saves and reads (an import, a Clear). Until it
   * ends undo and redo do nothing, and `workDone` lets a page that is being left wait for it.
   */
  runWork = (work: () => Promise<void>): Promise<void> => {
    const before = this.work;
    const running = before === null ? work() : before.catch(() => undefined).then(work);
    const tracked = running.finally(() => {
      if (this.work === tracked) this.work = null;
    });
    this.work = tracked;
    return tracked;
  };

  /** Completes when the change made of many saves that runs now has ended, and fails with its failure. */
  workDone(): Promise<void> {
    return this.work ?? Promise.resolve();
  }

  // ---- holding the views' reads ------------------------------------------------------

  /**
   * Holds the views' reads of the stored task until the returned release is called: an
   * import saves batch after batch, and reading and checking the whole task after each
   * would grow with the square of its size. The release raises `generation`, so the views
   * read what is stored once.
   */
  holdReads = (): (() => void) => {
    if (this.readHolds === 0) this.pendingAtHold = new Set(this.changes.keys());
    this.readHolds += 1;
    this.emit();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.readHolds -= 1;
      if (this.readHolds === 0) {
        this.generation += 1;
        this.pendingAtHold = new Set();
      }
      this.emit();
    };
  };

  // ---- plain setters -----------------------------------------------------------------

  private set_error(text: string): void {
    // The refusal shown again (by the caller of the refused change) is still the one kept.
    if (text !== this.error) this.keepRefusal = false;
    this.error = text;
    this.emit();
  }

  setError = (text: string): void => this.set_error(text);

  setRuns = (runs: Run[]): void => {
    this.runs = runs;
    this.emit();
  };

  setSelections = (selections: Selections): void => {
    this.selections = selections;
    this.emit();
  };

  setLayoutDirty = (dirty: boolean): void => {
    this.layoutDirty = dirty;
    this.emit();
  };
}
