import { drawing_readers } from '../lib/drawing/dispatch';
import { error_answer, import_file, type ImportRequest } from '../lib/import/dispatch';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ImportRequest>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (event) => {
  try {
    scope.postMessage(import_file(event.data, drawing_readers));
  } catch (error) {
    scope.postMessage(error_answer(error));
  }
};
