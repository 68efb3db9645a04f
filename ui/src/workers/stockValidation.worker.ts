import { pack_issues, same_packing, type PackedIssues } from '../lib/stockValidation/packedIssues';
import { apply_stored_changes } from '../lib/stockValidation/storedRows';
import type { ValidationAnswer, ValidationMessage } from '../lib/stockValidation/runner';
import { validate_task_stock } from '../lib/stockValidation/validateStock';
import { overlay_pending } from '../lib/task/overlay';
import type { TaskRow } from '../records/types';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ValidationMessage>) => void) | null;
  postMessage(message: ValidationAnswer, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;

// The stored rows as the page last sent them, kept for the life of the workspace.
let stored: readonly TaskRow[] = [];
// The last issues sent, packed, so an unchanged answer need not travel again.
let sent: { id: number; packed: PackedIssues } | null = null;
// Only the newest request waiting is computed: older ones have been superseded.
let wanted: Extract<ValidationMessage, { kind: 'validate' }> | null = null;
let scheduled = false;

function validate_wanted(): void {
  scheduled = false;
  const request = wanted;
  wanted = null;
  if (!request) return;
  try {
    const rows = request.pending.length === 0 ? (stored as TaskRow[]) : overlay_pending(stored, new Map(request.pending));
    const issues = validate_task_stock({ task: request.task, rows });
    const packed = pack_issues(issues);
    if (sent !== null && request.shown === sent.id && same_packing(sent.packed, packed)) {
      scope.postMessage({ id: request.id, unchanged: true });
      return;
    }
    sent = { id: request.id, packed };
    // The sent arrays go to the page; the kept packing holds copies for the next comparison.
    const copy = { ...packed, issues: packed.issues.slice(), idLists: packed.idLists.slice() };
    scope.postMessage({ id: request.id, packed: copy }, [copy.issues.buffer, copy.idLists.buffer]);
  } catch (error) {
    scope.postMessage({ id: request.id, error: `Error: ${error instanceof Error ? error.message : String(error)}` });
  }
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
