import { useState } from 'react';
import { ErrorBanner, Modal } from '../../widgets';

export interface ClearSectionDialogProps {
  listName: string;
  busy: boolean;
  /** The workspace's error: a refusal of this dialog's Clear is shown in both. */
  error: string;
  onClear: () => void;
  onCancel: () => void;
}

/** "Clear <list name>?": asks before every row of a section goes, pages beyond the first included. */
export function ClearSectionDialog({ listName, busy, error, onClear, onCancel }: ClearSectionDialogProps) {
  // A refusal on show when the dialog opens belongs to something done before: the banner
  // keeps it, the dialog starts without it and shows whatever comes after.
  const [earlier, setEarlier] = useState<string | null>(error === '' ? null : error);
  if (earlier !== null && error !== earlier) setEarlier(null);
  return (
    <Modal title={`Clear ${listName}?`} onClose={() => (busy ? undefined : onCancel())}>
      <ErrorBanner message={earlier === null ? error : ''} />
      <p>
        This removes every row from the {listName}, including rows on other pages. You can use Undo to restore them while
        this task stays open.
      </p>
      <div className="modal-actions">
        <button type="button" className="button" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={busy} onClick={onClear}>
          {busy ? 'Clearing...' : 'Clear'}
        </button>
      </div>
    </Modal>
  );
}
