import { useState } from 'react';
import { failure_text } from '../../bridge/host';
import { ErrorBanner, Modal } from '../../widgets';

interface ConfirmDeleteDialogProps {
  title: string;
  texts: readonly string[];
  actionLabel: string;
  /** Sends the deletion; its failure stays in the dialog. */
  onConfirm: () => Promise<unknown>;
  onClose: () => void;
  onDeleted: () => void;
}

/** Asks before a deletion; while the request runs the dialog cannot be closed. */
export function ConfirmDeleteDialog({ title, texts, actionLabel, onConfirm, onClose, onDeleted }: ConfirmDeleteDialogProps) {
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState('');

  const confirm = async () => {
    setDeleting(true);
    setError('');
    try {
      await onConfirm();
    } catch (failure) {
      setError(failure_text(failure));
      setDeleting(false);
      return;
    }
    onDeleted();
  };

  return (
    <Modal title={title} onClose={() => (deleting ? undefined : onClose())}>
      <ErrorBanner message={error} onDismiss={() => setError('')} />
      {texts.map((text) => (
        <p key={text} className="dialog-text">
          {text}
        </p>
      ))}
      <div className="modal-actions">
        <button type="button" className="button" disabled={deleting} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={deleting} onClick={() => void confirm()}>
          {deleting ? 'Deleting...' : actionLabel}
        </button>
      </div>
    </Modal>
  );
}
