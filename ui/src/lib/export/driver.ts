// The export driver: streams one stored run to a fresh export worker a page at a time, lets it
// render the chosen format and writes the bytes to a file the user picks. "print" is the same
// export followed by opening the written PDF. The results panel calls `export_run`.
import * as bridge from '../../bridge/host';
import { file_name_stem } from '../fileNames';
import { grouped } from '../text/locale';
import type { ExportRun, ExportTask } from './context';
import type { ExportAnswer, ExportMessage } from './session';

export const RESULT_PAGE_SIZE = 200;

export interface DriverRun extends ExportRun {
  id: string;
}

/** What the driver needs of the world; the page's bridge and a module worker unless a caller says otherwise. */
export interface ExportDriverDeps {
  send_request: <T>(request: bridge.DataRequest) => Promise<T>;
  export_to_file: (proposedName: string, data: string | Uint8Array) => Promise<string | null>;
  open_path: (path: string) => Promise<void>;
  create_worker: () => Worker;
}

export function default_export_worker(): Worker {
  return new Worker(new URL('../../workers/export.worker.ts', import.meta.url), { type: 'module' });
}

const DEFAULT_DEPS: ExportDriverDeps = {
  send_request: bridge.send_request,
  export_to_file: bridge.export_to_file,
  open_path: bridge.open_path,
  create_worker: default_export_worker,
};

/** The task name made fit for a file name ("cutting-plan" when empty), then the extension. */
export function export_file_name(taskName: string, extension: string): string {
  return `${file_name_stem(taskName, 'cutting-plan')}.${extension}`;
}

/** One worker, one question at a time: each message waits for its answer. */
class WorkerChannel {
  private pending: { resolve: (answer: ExportAnswer) => void; reject: (failure: Error) => void } | null = null;
  private failure: Error | null = null;

  constructor(private readonly worker: Worker) {
    worker.onmessage = (event: MessageEvent<ExportAnswer>) => {
      const pending = this.pending;
      this.pending = null;
      pending?.resolve(event.data);
    };
    worker.onerror = (event: ErrorEvent) => {
      event.preventDefault();
      this.fail(new Error(event.message || 'The export worker could not be started.'));
    };
    worker.onmessageerror = () => this.fail(new Error('The export worker sent a message that could not be read.'));
  }

  private fail(failure: Error): void {
    this.failure = failure;
    const pending = this.pending;
    this.pending = null;
    pending?.reject(failure);
  }

  ask(message: ExportMessage): Promise<ExportAnswer> {
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => {
      this.pending = { resolve, reject };
      this.worker.postMessage(message);
    }).then((answer) => {
      const reply = answer as ExportAnswer;
      // The worker's text is "Error: " and the message; the page shows the failure in that same form.
      if ('error' in reply) throw new Error(reply.error.replace(/^Error: /, ''));
      return reply;
    });
  }
}

interface ResultPage {
  items: unknown[];
  total: number;
}

/**
 * Exports one run in one format: the written path, or null when the user cancelled the save
 * dialog. Fails with the failure of the worker, a result page or the write.
 */
export async function export_run(
  task: ExportTask,
  run: DriverRun,
  format: string,
  progress: (text: string) => void,
  deps: ExportDriverDeps = DEFAULT_DEPS,
): Promise<string | null> {
  const worker = deps.create_worker();
  try {
    const channel = new WorkerChannel(worker);
    await channel.ask({
      type: 'start',
      task: { name: task.name, kind: task.kind, settings: task.settings },
      run: { summary: run.summary, metadata: run.metadata, createdAt: run.createdAt },
      format,
    });
    for (const unplaced of [false, true]) {
      let offset = 0;
      let total = Number.POSITIVE_INFINITY;
      while (offset < total) {
        const page = await deps.send_request<ResultPage>({
          type: 'result_page',
          runId: run.id,
          unplaced,
          query: '',
          offset,
          limit: RESULT_PAGE_SIZE,
        });
        await channel.ask({ type: 'batch', unplaced, items: page.items });
        total = page.total;
        offset += page.items.length;
        const what = unplaced ? 'Preparing unplaced parts' : 'Preparing layouts';
        progress(`${what}: ${grouped(offset)} of ${grouped(total)}…`);
        if (page.items.length === 0) break;
      }
    }
    progress('Rendering export…');
    const file = (await channel.ask({ type: 'finish' })) as { bytes: Uint8Array; extension: string };
    const path = await deps.export_to_file(export_file_name(task.name, file.extension), file.bytes);
    if (path !== null && format === 'print') await deps.open_path(path);
    return path;
  } finally {
    worker.terminate();
  }
}
