// One import worker per file: it reads the file once, answers once and is ended.
import type { ImportAnswer, ImportRequest } from '../import/dispatch';

export type ImportWorkerFactory = () => Worker;

export function page_import_worker(): Worker {
  return new Worker(new URL('../../workers/import.worker.ts', import.meta.url), { type: 'module' });
}

/**
 * The worker's answer for one file. A refusal of the worker is rejected with its own text
 * (it already reads "Error: …"). A worker that ends without answering, for whatever reason
 * (it did not load, it threw outside its handler, it ran out of memory), or whose answer
 * cannot be received, rejects with "{file} could not be read: " and the reason it gave.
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
    const fail = (reason: string) => {
      worker.terminate();
      reject(new Error(`${request.name} could not be read: ${reason}`));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(event.message || 'the import worker stopped without an answer.');
    };
    worker.onmessageerror = () => fail('the answer of the import worker could not be received.');
    worker.postMessage(request);
  });
}
