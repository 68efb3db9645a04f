// One import worker per file: it reads the file once, answers once and is ended.
import type { ImportAnswer, ImportRequest } from '../import/dispatch';

export type ImportWorkerFactory = () => Worker;

export function page_import_worker(): Worker {
  return new Worker(new URL('../../workers/import.worker.ts', import.meta.url), { type: 'module' });
}

/**
 * The worker's answer for one file. A refusal of the worker is rejected with its own text
 * (it already reads "Error: …"), a worker that fails to load with an error of its message.
 */
export function read_with_worker(
  request: ImportRequest,
  makeWorker: ImportWorkerFactory = page_import_worker,
): Promise<Exclude<ImportAnswer, { error: string }>> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = makeWorker();
    } catch (error) {
      reject(error);
      return;
    }
    worker.onmessage = (event: MessageEvent<ImportAnswer>) => {
      worker.terminate();
      const answer = event.data;
      if ('error' in answer) reject(answer.error);
      else resolve(answer);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || 'The import worker could not be started.'));
    };
    worker.postMessage(request);
  });
}
