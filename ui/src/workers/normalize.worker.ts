// Builds one optimization's solver input off the page's thread: one snapshot in, one answer out.
import { build_solver_input } from '../lib/solverInput/buildInput';
import type { TaskSnapshot } from '../records/types';

interface WorkerScope {
  onmessage: ((event: MessageEvent<TaskSnapshot>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (event) => {
  scope.postMessage(build_solver_input(event.data));
};
