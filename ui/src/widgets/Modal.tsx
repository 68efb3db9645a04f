import { X } from 'lucide-react';
import { useId, useLayoutEffect, useRef, type ReactNode } from 'react';

interface ModalProps {
  title: string;
  children: ReactNode;
  onClose: () => void;
  wide?: boolean;
  className?: string;
}

const FIRST_FIELD = 'input:not([type="checkbox"]), textarea, select';

/**
 * A native modal dialog, shown the moment it is put on screen. Escape never closes it
 * by itself: it asks `onClose`, so a dialog whose operation is running can stay open.
 */
export function Modal({ title, children, onClose, wide = false, className }: ModalProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const titleId = useId();

  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (!dialog.open) dialog.showModal();
    dialog.querySelector<HTMLElement>(FIRST_FIELD)?.focus();

    const requestClose = (event: Event) => {
      event.preventDefault();
      onCloseRef.current();
    };
    // Escape is taken at the key itself: a browser closes a dialog outright when Escape
    // comes again after a refused cancel, so the cancel event alone cannot keep it open.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') requestClose(event);
    };
    // Whatever else closes the dialog while it is still on screen, it is shown again.
    const onNativeClose = () => {
      if (dialog.isConnected && !dialog.open) dialog.showModal();
    };
    dialog.addEventListener('keydown', onKeyDown);
    dialog.addEventListener('cancel', requestClose);
    dialog.addEventListener('close', onNativeClose);
    return () => {
      dialog.removeEventListener('keydown', onKeyDown);
      dialog.removeEventListener('cancel', requestClose);
      dialog.removeEventListener('close', onNativeClose);
      if (dialog.open) dialog.close();
    };
  }, []);

  const classes = ['modal', wide ? 'wide' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    // Focusable itself, so a click on the dialog's padding keeps the keyboard inside it.
    <dialog ref={dialogRef} className={classes} aria-labelledby={titleId} tabIndex={-1}>
      <div className="modal-head">
        <h2 id={titleId}>{title}</h2>
        <button type="button" className="icon-button" aria-label="Close dialog" onClick={() => onCloseRef.current()}>
          <X aria-hidden="true" size={18} />
        </button>
      </div>
      <div className="modal-body">{children}</div>
    </dialog>
  );
}
