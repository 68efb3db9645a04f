import { validate_task_stock } from '../lib/stockValidation/validateStock';
import type { TaskSnapshot } from '../records/types';

interface WorkerScope {
  onmessage: ((event: MessageEvent<TaskSnapshot>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

// One computation per worker: the page makes a new one for each and terminates it after the answer.
scope.onmessage = (event) => {
  try {
    scope.postMessage({ issues: validate_task_stock(event.data) });
  } catch (error) {
    scope.postMessage({ error: `Error: ${error instanceof Error ? error.message : String(error)}` });
  }
};
