// Runs the stock validation after every change: at once in the page for ordinary tasks,
// in a background worker for large ones so typing stays responsive. The worker lives as
// long as the workspace and keeps its copy of the stored rows from one task read to the
// next: a read sends it only the rows that changed, and a keystroke only the pending
// edits. Only the newest computation counts: an answer to an older one is dropped, so a
// stale answer never replaces fresher issues.
import type { Task, TaskRow, TaskSnapshot } from '../../records/types';
import { overlay_pending } from '../task/overlay';
import { ReceivedTexts, unpack_issues, type IssueList, type PackedIssues } from './packedIssues';
import { stored_changes, type StoredChanges } from './storedRows';
import { validate_task_stock, type StockIssue } from './validateStock';

/** Tasks with more rows than this are validated off the page's script thread. */
export const INLINE_ROW_LIMIT = 2000;
/**
 * Quiet time before a large task is handed to the worker: a burst of keystrokes or of
 * saved batches asks for one computation, of its last state.
 */
export const WORKER_DELAY_MS = 150;

/** Pending edits as the worker receives them: row id and the whole row, or null for a deletion. */
export type PendingRows = [string, TaskRow | null][];

/** What the page posts to the worker, in order. */
export type ValidationMessage =
  | { kind: 'stored'; rows: readonly TaskRow[] }
  | { kind: 'stored_changes'; changes: StoredChanges }
  | {
      kind: 'validate';
      id: number;
      task: Task;
      pending: PendingRows;
      /** The id of the worker's answer the page shows now, or null when it shows none of them. */
      shown: number | null;
    };

/** The worker's answer to one "validate": the issues, "the same as the shown answer", or a failure. */
export type ValidationAnswer = { id: number; packed: PackedIssues } | { id: number; unchanged: true } | { id: number; error: string };

export interface ValidationWorker {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

export interface ValidationCallbacks {
  onIssues: (issues: IssueList) => void;
  /** A failed computation; the issues shown before stay. */
  onError: (text: string) => void;
}

export type WorkerFactory = () => ValidationWorker;

export function page_validation_worker(): ValidationWorker {
  return new Worker(new URL('../../workers/stockValidation.worker.ts', import.meta.url), { type: 'module' });
}

function can_start_workers(): boolean {
  return typeof Worker !== 'undefined';
}

const NO_PENDING: ReadonlyMap<string, TaskRow | null> = new Map();

// The ids of a list of stored rows, kept while the list is in use.
const storedIds = new WeakMap<readonly TaskRow[], Set<string>>();

function ids_of(stored: readonly TaskRow[]): Set<string> {
  let ids = storedIds.get(stored);
  if (!ids) {
    ids = new Set();
    for (const row of stored) ids.add(row.id);
    storedIds.set(stored, ids);
  }
  return ids;
}

/** How many rows the stored ones with the pending edits laid over come to. */
function row_count(stored: readonly TaskRow[], pending: PendingRows): number {
  // Each pending edit adds or removes at most one row: far from the limit, nothing needs counting.
  if (stored.length - pending.length > INLINE_ROW_LIMIT) return stored.length;
  const ids = ids_of(stored);
  let count = stored.length;
  for (const [id, row] of pending) {
    if (row === null && ids.has(id)) count -= 1;
    else if (row !== null && !ids.has(id)) count += 1;
  }
  return count;
}

export class StockValidationRunner {
  private worker: ValidationWorker | null = null;
  /** The stored rows the worker holds, as the page last sent them. */
  private kept: readonly TaskRow[] | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** The id of the newest computation; answers to older ones are dropped. */
  private latest = 0;
  /** The id of the worker answer shown now; null when the shown issues came from elsewhere. */
  private shown: number | null = null;
  /** The worker's texts the issues are numbered with, as far as it has sent them. */
  private texts = new ReceivedTexts();

  constructor(
    private readonly callbacks: ValidationCallbacks,
    private readonly makeWorker: WorkerFactory | null = can_start_workers() ? page_validation_worker : null,
    private readonly delayMs = WORKER_DELAY_MS,
  ) {}

  /** Validates the stored rows of a task with the pending edits laid over. */
  run(task: Task, stored: readonly TaskRow[], pending: ReadonlyMap<string, TaskRow | null> = NO_PENDING): void {
    const id = ++this.latest;
    this.clear_timer();
    // The editor changes its map in place: the edits of this moment are what counts.
    const edits: PendingRows = Array.from(pending);
    if (this.makeWorker === null || row_count(stored, edits) <= INLINE_ROW_LIMIT) {
      this.inline(task, stored, edits);
      return;
    }
    if (this.delayMs <= 0) {
      this.post(id, task, stored, edits);
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      this.post(id, task, stored, edits);
    }, this.delayMs);
  }

  /** A whole task as it is stored, without pending edits. */
  runSnapshot(snapshot: TaskSnapshot): void {
    this.run(snapshot.task, snapshot.rows);
  }

  private inline(task: Task, stored: readonly TaskRow[], edits: PendingRows): void {
    let issues: StockIssue[];
    try {
      issues = validate_task_stock({ task, rows: edits.length === 0 ? (stored as TaskRow[]) : overlay_pending(stored, new Map(edits)) });
    } catch (error) {
      this.callbacks.onError(`Error: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    this.shown = null;
    this.callbacks.onIssues(issues);
  }

  private post(id: number, task: Task, stored: readonly TaskRow[], pending: PendingRows): void {
    const worker = this.ensure_worker();
    if (!worker) return;
    if (this.kept !== stored) {
      const changes = this.kept === null ? null : stored_changes(this.kept, stored);
      // A read that changed most rows goes whole: a list of changes would be no smaller.
      if (changes === null || changes.upserts.length > stored.length / 2) worker.postMessage({ kind: 'stored', rows: stored } satisfies ValidationMessage);
      else if (changes.upserts.length > 0 || changes.order !== null) {
        worker.postMessage({ kind: 'stored_changes', changes } satisfies ValidationMessage);
      }
      this.kept = stored;
    }
    worker.postMessage({ kind: 'validate', id, task, pending, shown: this.shown } satisfies ValidationMessage);
  }

  private ensure_worker(): ValidationWorker | null {
    if (this.worker) return this.worker;
    let worker: ValidationWorker;
    try {
      worker = this.makeWorker!();
    } catch (error) {
      this.callbacks.onError(String(error));
      return null;
    }
    worker.onmessage = (event) => {
      if (this.worker !== worker) return;
      const answer = event.data as ValidationAnswer;
      // Every answer's texts count, a superseded one's too: later answers number with them.
      if ('packed' in answer && !this.texts.add(answer.packed)) {
        this.drop_worker();
        return;
      }
      if (answer.id !== this.latest) return;
      if ('error' in answer) this.callbacks.onError(answer.error);
      else if ('packed' in answer) {
        this.shown = answer.id;
        this.callbacks.onIssues(unpack_issues(answer.packed, this.texts.all));
      }
    };
    worker.onerror = (event) => {
      if (this.worker !== worker) return;
      event.preventDefault?.();
      this.drop_worker();
      this.callbacks.onError(`Error: ${event.message || 'The stock validation worker failed.'}`);
    };
    this.worker = worker;
    this.kept = null;
    this.texts = new ReceivedTexts();
    return worker;
  }

  private drop_worker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.kept = null;
    this.shown = null;
  }

  private clear_timer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Ends the worker and any computation still waiting or running; no answer is used after this. */
  stop(): void {
    this.latest += 1;
    this.clear_timer();
    this.drop_worker();
  }
}
