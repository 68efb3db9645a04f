// One optimization's input from a task snapshot: the document of the task's kind, or the
// text that tells the user why it cannot be built. Stored locks are held against the
// current sheet input here too, off the page's thread, and the ones left out are named.
import type { TaskSnapshot } from '../../records/types';
import { task_input_document, type LinearTaskInput, type SheetTaskInput } from '../task/inputDocument';
import { settings_of } from '../task/settings';
import { build_linear_input, type LinearSolverInput } from './linearInput';
import { select_locked_placements, type DroppedLock } from './lockedPlacements';
import type { NestingDocument } from './sheetAssembly';
import { build_sheet_input } from './sheetInput';

export type SolverInput = LinearSolverInput | NestingDocument;

/** What the builder answers: the input (with the locks it left out), or the failure's text. */
export type BuildAnswer = { input: SolverInput; droppedLocks: DroppedLock[] } | { error: string };

export function build_solver_input(snapshot: TaskSnapshot): BuildAnswer {
  try {
    const doc = task_input_document(snapshot);
    if (snapshot.task.kind === '2d') {
      const built = build_sheet_input(doc as SheetTaskInput);
      if (!built.ok) return { error: `Error: ${built.messages.join('\n')}` };
      const locks = select_locked_placements(built.input, settings_of(snapshot.task).lockedPlacements);
      built.input.lockedPlacements = locks.kept;
      return { input: built.input, droppedLocks: locks.dropped };
    }
    const built = build_linear_input(doc as LinearTaskInput);
    if (!built.ok) return { error: `Error: ${built.messages.join('\n')}` };
    return { input: built.input, droppedLocks: [] };
  } catch (failure) {
    return { error: String(failure) };
  }
}
