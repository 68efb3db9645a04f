// Runs the solver-input builder in a worker made for this one build and ended after its answer.
import type { TaskSnapshot } from '../../records/types';
import type { BuildAnswer } from './buildInput';

export function default_normalize_worker(): Worker {
  return new Worker(new URL('../../workers/normalize.worker.ts', import.meta.url), { type: 'module' });
}

export const WORKER_LOAD_FAILURE = 'The solver-input builder could not be started.';

export function build_in_worker(snapshot: TaskSnapshot, create_worker: () => Worker = default_normalize_worker): Promise<BuildAnswer> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = create_worker();
    } catch (failure) {
      reject(failure instanceof Error ? failure : new Error(String(failure)));
      return;
    }
    worker.onmessage = (event: MessageEvent<BuildAnswer>) => {
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = (event: ErrorEvent) => {
      worker.terminate();
      reject(new Error(event.message || WORKER_LOAD_FAILURE));
    };
    worker.postMessage(snapshot);
  });
}
