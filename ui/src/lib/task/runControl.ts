// Starting, following and ending the optimization runs of one open task. A run is followed
// through three sources at once: the progress channel of the start call, a poll of the
// run record and, for sheet runs, a poll of the newest interim layout. Whichever first
// says the run is over ends it on the page, once; the others then find nothing to do.
import { failure_text, type DataRequest, type Progress, type StartOptimization } from '../../bridge/host';
import type { Run, Task, TaskSnapshot } from '../../records/types';
import type { BuildAnswer } from '../solverInput/buildInput';
import { dropped_locks_notice, type LockEntry } from '../solverInput/lockedPlacements';
import type { TaskEditor } from './editor';
import { settings_of } from './settings';

export const DRAWING_CHANGES_BEFORE_OPTIMIZING = 'Apply or discard your drawing changes before optimizing.';
export const RUN_POLL_MS = 1000;
export const PREVIEW_POLL_MS = 2000;
const FINAL_PHASES = new Set(['complete', 'failed', 'cancelled']);

export interface RunControlState {
  activeRunId: string | null;
  /** The last progress message of the followed run; none for a run found running at opening. */
  progress: Progress | null;
  /** The newest interim sheet layout of the followed run. */
  preview: Record<string, unknown> | null;
  preparing: boolean;
  stopping: boolean;
  /** Names the stored locks the last build left out; empty when none. */
  notice: string;
}

/** Locks from the sheet editor: the sheet instance edited, and its locked or moved placements. */
export interface LockApply {
  sheetInstanceId: string;
  entries: LockEntry[];
}

export interface RunControlDependencies {
  request: <T>(request: DataRequest) => Promise<T>;
  start_optimization: (args: StartOptimization) => Promise<unknown>;
  cancel_optimization: (runId: string) => Promise<unknown>;
  stop_and_keep_optimization: (runId: string) => Promise<unknown>;
  optimization_preview: (runId: string) => Promise<unknown>;
  build_input: (snapshot: TaskSnapshot) => Promise<BuildAnswer>;
  /** A run has started: the workspace turns to its results. */
  onStarted?: () => void;
  runPollMs?: number;
  previewPollMs?: number;
}

/** A failure whose text is shown exactly as it stands. */
class ShownText extends Error {}

/** The text a refusal of a run command shows: the host's own sentence. */
function host_text(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function lock_sheet(entry: unknown): unknown {
  const placement = (entry as { placement?: { sheetInstanceId?: unknown } } | null)?.placement;
  return placement?.sheetInstanceId;
}

export class RunControl {
  private readonly deps: RunControlDependencies;
  private state_: RunControlState = {
    activeRunId: null,
    progress: null,
    preview: null,
    preparing: false,
    stopping: false,
    notice: '',
  };
  private readonly listeners = new Set<() => void>();
  /** Runs already ended on this page; a late message or poll answer about them changes nothing. */
  private readonly ended = new Set<string>();
  private runTimer: ReturnType<typeof setInterval> | null = null;
  private previewTimer: ReturnType<typeof setInterval> | null = null;
  private closed = false;

  constructor(
    private readonly editor: TaskEditor,
    deps: RunControlDependencies,
  ) {
    this.deps = deps;
  }

  get state(): RunControlState {
    return this.state_;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<RunControlState>): void {
    if (this.closed) return;
    this.state_ = { ...this.state_, ...change };
    for (const listener of this.listeners) listener();
  }

  private kind(): Task['kind'] | undefined {
    return this.editor.state.task?.kind;
  }

  open(): void {
    this.closed = false;
  }

  /** The page closed: polls stop, late answers are dropped and no run is followed any more. */
  close(): void {
    this.stop_polls();
    this.state_ = { ...this.state_, activeRunId: null, preparing: false, stopping: false };
    this.closed = true;
  }

  // ---- starting ----------------------------------------------------------------------

  /**
   * Saves, builds the input in its worker and starts the run. With locks from the sheet
   * editor, the edited sheet's stored locks are replaced by them first (an empty list
   * clears that sheet's locks). Every failure goes to the error banner.
   */
  optimize = async (locks?: LockApply): Promise<void> => {
    const editor = this.editor;
    this.set({ preparing: true, preview: null, stopping: false, notice: '' });
    editor.setError('');
    try {
      if (!locks && editor.state.layoutDirty) throw new ShownText(DRAWING_CHANGES_BEFORE_OPTIMIZING);
      if (locks) this.store_locks(locks);
      await editor.flush();
      const snapshot = await this.deps.request<TaskSnapshot>({ type: 'snapshot', taskId: editor.taskId });
      let answer: BuildAnswer;
      try {
        answer = await this.deps.build_input(snapshot);
      } catch (failure) {
        throw new ShownText(host_text(failure));
      }
      if ('error' in answer) throw new ShownText(answer.error);
      this.set({ notice: dropped_locks_notice(answer.droppedLocks) });
      let run: Run;
      try {
        run = (await this.deps.start_optimization({
          taskId: editor.taskId,
          revision: snapshot.task.revision,
          input: answer.input,
          onProgress: this.on_progress,
        })) as Run;
      } catch (failure) {
        throw new ShownText(host_text(failure));
      }
      if (this.closed) return;
      // A run that ended before its start was answered has been ended already.
      if (!this.ended.has(run.id)) {
        this.set({ progress: { runId: run.id, phase: 'running', elapsedMs: 0, label: 'Preparing optimization' } });
        this.follow(run.id);
      }
      this.deps.onStarted?.();
    } catch (failure) {
      if (!this.closed) editor.setError(failure instanceof ShownText ? failure.message : failure_text(failure));
    } finally {
      this.set({ preparing: false });
    }
  };

  private store_locks(locks: LockApply): void {
    const settings = settings_of(this.editor.state.task ?? { settings: null });
    const stored = Array.isArray(settings.lockedPlacements) ? settings.lockedPlacements : [];
    const replaced = new Set<unknown>([locks.sheetInstanceId]);
    for (const entry of locks.entries) replaced.add(lock_sheet(entry));
    const kept = stored.filter((entry) => !replaced.has(lock_sheet(entry)));
    this.editor.changeSettings({ ...settings, lockedPlacements: kept.concat(locks.entries) });
  }

  // ---- following -------------------------------------------------------------------------

  /** Follows a run: from its start, or one found running when the page opened (polls alone). */
  follow(runId: string): void {
    if (this.closed || this.ended.has(runId) || this.state_.activeRunId === runId) return;
    this.stop_polls();
    this.set({ activeRunId: runId, ...(this.state_.progress?.runId === runId ? {} : { progress: null }) });
    const pollMs = this.deps.runPollMs ?? RUN_POLL_MS;
    this.runTimer = setInterval(() => this.poll_run(runId), pollMs);
    if (this.kind() === '2d') {
      this.poll_preview(runId);
      this.previewTimer = setInterval(() => this.poll_preview(runId), this.deps.previewPollMs ?? PREVIEW_POLL_MS);
    }
  }

  private on_progress = (message: Progress): void => {
    if (this.closed || this.ended.has(message.runId)) return;
    const change: Partial<RunControlState> = { progress: message };
    if (message.preview !== undefined && message.preview !== null) change.preview = message.preview as Record<string, unknown>;
    this.set(change);
    if (FINAL_PHASES.has(message.phase)) this.end(message.runId);
  };

  private poll_run(runId: string): void {
    this.deps.request<Run>({ type: 'run', runId }).then(
      (run) => {
        if (this.state_.activeRunId === runId && run.status !== 'running') this.end(runId);
      },
      (failure: unknown) => {
        if (!this.closed && this.state_.activeRunId === runId) this.editor.setError(failure_text(failure));
      },
    );
  }

  private poll_preview(runId: string): void {
    this.deps.optimization_preview(runId).then(
      (preview) => {
        if (this.state_.activeRunId === runId && preview !== null && preview !== undefined) {
          this.set({ preview: preview as Record<string, unknown> });
        }
      },
      (failure: unknown) => {
        if (!this.closed && this.state_.activeRunId === runId) this.editor.setError(host_text(failure));
      },
    );
  }

  private stop_polls(): void {
    if (this.runTimer !== null) clearInterval(this.runTimer);
    if (this.previewTimer !== null) clearInterval(this.previewTimer);
    this.runTimer = null;
    this.previewTimer = null;
  }

  /** The run is over: following stops and the task and its runs are read again. */
  private end(runId: string): void {
    if (this.closed || this.ended.has(runId)) return;
    this.ended.add(runId);
    if (this.state_.activeRunId === runId) {
      this.stop_polls();
      this.set({ activeRunId: null });
    }
    this.set({ stopping: false, preparing: false });
    this.editor.refresh().catch((failure: unknown) => {
      if (!this.closed) this.editor.setError(failure_text(failure));
    });
  }

  // ---- ending by hand --------------------------------------------------------------------

  stopAndKeep = (): void => {
    const runId = this.state_.activeRunId;
    if (runId === null) return;
    this.set({ stopping: true });
    this.deps.stop_and_keep_optimization(runId).catch((failure: unknown) => {
      if (this.closed) return;
      this.set({ stopping: false });
      this.editor.setError(host_text(failure));
    });
  };

  /** Ends the run without keeping anything ("Cancel run", "Discard run"). */
  cancel = (): void => {
    const runId = this.state_.activeRunId;
    if (runId === null) return;
    this.deps.cancel_optimization(runId).catch((failure: unknown) => {
      if (!this.closed) this.editor.setError(host_text(failure));
    });
  };

  dismissNotice = (): void => this.set({ notice: '' });
}
