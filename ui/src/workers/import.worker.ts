import { error_answer, import_file, type DrawingReaders, type ImportRequest } from '../lib/import/dispatch';

// The drawing readers join here as they are built; until then drawings are refused by the dispatch.
const drawings: DrawingReaders = {};

interface WorkerScope {
  onmessage: ((event: MessageEvent<ImportRequest>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (event) => {
  try {
    scope.postMessage(import_file(event.data, drawings));
  } catch (error) {
    scope.postMessage(error_answer(error));
  }
};
