import { X } from 'lucide-react';

/** A note about the run just started that needs no action, such as locks left out of it. */
export function RunNotice({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  if (!message) return null;
  return (
    <div className="run-notice" role="status">
      <span>{message}</span>
      <button type="button" className="icon-button" aria-label="Dismiss notice" onClick={onDismiss}>
        <X aria-hidden="true" size={16} />
      </button>
    </div>
  );
}
