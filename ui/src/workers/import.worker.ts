import { drawing_readers } from '../lib/drawing/dispatch';
import { error_answer, import_file, type ImportAnswer, type ImportRequest } from '../lib/import/dispatch';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ImportRequest>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (event) => {
  let answer: ImportAnswer;
  try {
    answer = import_file(event.data, drawing_readers);
  } catch (error) {
    answer = error_answer(error);
  }
  try {
    scope.postMessage(answer);
  } catch (error) {
    // An answer can be too large to copy to the page (the copy runs out of memory): the file
    // could not be read, and the page says so like any other reading failure.
    const reason = error instanceof Error ? error.message : String(error);
    scope.postMessage(error_answer(new Error(`${event.data.name} could not be read: ${reason}`)));
  }
};
