// Rows of a snapshot with ids of their own, and the two answers of the builder a test
// expects: the document, or the refusal's text.
import { build_solver_input, type SolverInput } from '../../src/lib/solverInput/buildInput';
import type { TaskRow, TaskSnapshot } from '../../src/records/types';

let next = 0;
export function row(section: 'parts' | 'stock', data: Record<string, unknown>): TaskRow {
  next += 1;
  const id = `r${next}`;
  return { id, section, position: next, data: { id, ...data } };
}

export function built<T extends SolverInput>(snap: TaskSnapshot): T {
  const answer = build_solver_input(snap);
  if ('error' in answer) throw new Error(`unexpected refusal: ${answer.error}`);
  return answer.input as T;
}

export function refusal(snap: TaskSnapshot): string {
  const answer = build_solver_input(snap);
  if (!('error' in answer)) throw new Error('the build went through');
  return answer.error;
}
