import { number_issues, same_packing, TextTable, type IssueNumbers } from '../lib/stockValidation/packedIssues';
import { apply_stored_changes } from '../lib/stockValidation/storedRows';
import type { ValidationAnswer, ValidationMessage } from '../lib/stockValidation/runner';
import { validate_task_stock, type StockIssue } from '../lib/stockValidation/validateStock';
import { overlay_pending } from '../lib/task/overlay';
import type { TaskRow } from '../records/types';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ValidationMessage>) => void) | null;
  postMessage(message: ValidationAnswer, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

/** A table this much larger than the texts of the issues it numbers starts anew, so it does not grow for ever. */
const TABLE_SLACK = 8;
const TABLE_LEAST = 100_000;

// The stored rows as the page last sent them, kept for the life of the workspace.
let stored: readonly TaskRow[] = [];
// The texts the issues are numbered with; the page keeps a copy of the ones sent.
const table = new TextTable();
// The last issues sent, numbered, so an unchanged answer need not travel again.
let sent: { id: number; numbers: IssueNumbers } | null = null;
// Only the newest request waiting is computed: older ones have been superseded.
let wanted: Extract<ValidationMessage, { kind: 'validate' }> | null = null;
let scheduled = false;

function validate_wanted(): void {
  scheduled = false;
  const request = wanted;
  wanted = null;
  if (!request) return;
  let issues: StockIssue[];
  let numbers: IssueNumbers;
  try {
    const rows = request.pending.length === 0 ? (stored as TaskRow[]) : overlay_pending(stored, new Map(request.pending));
    issues = validate_task_stock({ task: request.task, rows });
    numbers = number_issues(issues, table);
  } catch (error) {
    scope.postMessage({ id: request.id, error: `Error: ${error instanceof Error ? error.message : String(error)}` });
    return;
  }
  const unchanged = sent !== null && request.shown === sent.id && same_packing(sent.numbers, numbers);
  // Requests that came while this one was computed are let in first: an answer they have
  // superseded would only be dropped by the page after it had received it.
  setTimeout(() => {
    if (wanted !== null) return;
    if (unchanged) {
      scope.postMessage({ id: request.id, unchanged: true });
      return;
    }
    if (table.size > TABLE_SLACK * numbers.issues.length + TABLE_LEAST) {
      table.clear();
      numbers = number_issues(issues, table);
    }
    sent = { id: request.id, numbers };
    // The sent arrays go to the page; the kept numbers hold copies for the next comparison.
    const copy = {
      ...numbers,
      issues: numbers.issues.slice(),
      idLists: numbers.idLists.slice(),
      cellRows: numbers.cellRows.slice(),
      cellStarts: numbers.cellStarts.slice(),
      cellIssues: numbers.cellIssues.slice(),
      ...table.take(),
    };
    scope.postMessage({ id: request.id, packed: copy }, [
      copy.issues.buffer,
      copy.idLists.buffer,
      copy.cellRows.buffer,
      copy.cellStarts.buffer,
      copy.cellIssues.buffer,
    ]);
  }, 0);
}

scope.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'stored') stored = message.rows;
  else if (message.kind === 'stored_changes') stored = apply_stored_changes(stored, message.changes);
  else {
    wanted = message;
    if (!scheduled) {
      scheduled = true;
      setTimeout(validate_wanted, 0);
    }
  }
};
