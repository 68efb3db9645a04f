// Runs the stock validation after every change: at once in the page for ordinary tasks,
// in a background worker for large ones so typing stays responsive. Only the newest
// computation counts: a newer one ends the worker of the older, so a stale answer never
// replaces fresher issues.
import type { TaskSnapshot } from '../../records/types';
import { validate_task_stock, type StockIssue } from './validateStock';

/** Tasks with more rows than this are validated off the page's script thread. */
export const INLINE_ROW_LIMIT = 2000;
/**
 * Quiet time before a large task is handed to a worker: copying tens of thousands of rows
 * to it costs the page's thread, so a burst of keystrokes or of saved batches sends only
 * its last state.
 */
export const WORKER_DELAY_MS = 150;

export interface ValidationWorker {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

export interface ValidationCallbacks {
  onIssues: (issues: StockIssue[]) => void;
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

export class StockValidationRunner {
  private worker: ValidationWorker | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly callbacks: ValidationCallbacks,
    private readonly makeWorker: WorkerFactory | null = can_start_workers() ? page_validation_worker : null,
    private readonly delayMs = WORKER_DELAY_MS,
  ) {}

  run(snapshot: TaskSnapshot): void {
    this.stop();
    if (snapshot.rows.length > INLINE_ROW_LIMIT && this.makeWorker !== null && this.delayMs > 0) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.compute(snapshot);
      }, this.delayMs);
      return;
    }
    this.compute(snapshot);
  }

  private compute(snapshot: TaskSnapshot): void {
    if (snapshot.rows.length <= INLINE_ROW_LIMIT || this.makeWorker === null) {
      let issues: StockIssue[];
      try {
        issues = validate_task_stock(snapshot);
      } catch (error) {
        this.callbacks.onError(`Error: ${error instanceof Error ? error.message : String(error)}`);
        return;
      }
      this.callbacks.onIssues(issues);
      return;
    }
    let worker: ValidationWorker;
    try {
      worker = this.makeWorker();
    } catch (error) {
      this.callbacks.onError(String(error));
      return;
    }
    this.worker = worker;
    const finish = () => {
      worker.terminate();
      if (this.worker === worker) this.worker = null;
    };
    worker.onmessage = (event) => {
      if (this.worker !== worker) return;
      finish();
      const answer = event.data as { issues?: StockIssue[]; error?: string };
      if (typeof answer.error === 'string') this.callbacks.onError(answer.error);
      else this.callbacks.onIssues(answer.issues ?? []);
    };
    worker.onerror = (event) => {
      if (this.worker !== worker) return;
      event.preventDefault?.();
      finish();
      this.callbacks.onError(`Error: ${event.message || 'The stock validation worker failed.'}`);
    };
    worker.postMessage(snapshot);
  }

  /** Ends a computation still waiting or running; its answer is never used. */
  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.worker?.terminate();
    this.worker = null;
  }
}
