import { useEffect, useState, type FormEvent } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import type { Lot, Movement } from '../../lib/inventory/lot';
import { grouped, local_date_time } from '../../lib/text/locale';
import { BusyIndicator, ErrorBanner, Field, Modal } from '../../widgets';

interface LotDialogProps {
  lot: Lot;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
}

/** The change as a whole number, or null while the text is not one (or is 0). */
function whole_change(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && value !== 0 ? value : null;
}

export function AdjustDialog({ lot, error, onError, onClose, onAdjusted }: LotDialogProps & { onAdjusted: () => void }) {
  const [change, setChange] = useState('');
  const [reason, setReason] = useState('');
  const [saving, setSaving] = useState(false);
  const delta = whole_change(change);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (delta === null || reason.trim() === '') return;
    setSaving(true);
    try {
      await send_request({ type: 'adjust_stock', lotId: lot.id, delta, reason });
      onAdjusted();
    } catch (failure) {
      onError(failure_text(failure));
      setSaving(false);
    }
  }

  return (
    <Modal title={`Adjust ${lot.name}`} onClose={onClose}>
      <form className="modal-form" onSubmit={submit}>
        <ErrorBanner message={error} onDismiss={() => onError('')} />
        <p className="muted">
          {grouped(lot.quantity)} on hand · {grouped(lot.reserved)} reserved
        </p>
        <Field label="Quantity change" hint="Use a positive number to add stock or a negative number to remove it.">
          <input type="number" step={1} value={change} onChange={(event) => setChange(event.target.value)} />
        </Field>
        <Field label="Reason">
          <input value={reason} onChange={(event) => setReason(event.target.value)} />
        </Field>
        <div className="modal-actions">
          <button type="submit" className="button primary" disabled={saving || delta === null || reason.trim() === ''}>
            Record adjustment
          </button>
        </div>
      </form>
    </Modal>
  );
}

function movement_change(delta: number): string {
  return delta > 0 ? `+${grouped(delta)}` : grouped(delta);
}

export function HistoryDialog({ lot, error, onError, onClose }: LotDialogProps) {
  const [movements, setMovements] = useState<Movement[] | null>(null);

  useEffect(() => {
    let current = true;
    send_request<Movement[]>({ type: 'movements', lotId: lot.id }).then(
      (reply) => {
        if (current) setMovements(Array.isArray(reply) ? reply : []);
      },
      (failure) => {
        if (current) onError(failure_text(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [lot.id, onError]);

  return (
    <Modal title={`${lot.name} · movement history`} wide onClose={onClose}>
      <ErrorBanner message={error} onDismiss={() => onError('')} />
      {lot.isRemnant ? <p className="muted">Remnant source: {lot.source ?? ''}</p> : null}
      {movements === null ? (
        error ? null : <BusyIndicator />
      ) : (
        <ol className="movement-list">
          {movements.map((movement, index) => (
            <li key={index} className="movement">
              <strong className={movement.delta < 0 ? 'movement-change negative' : 'movement-change'}>
                {movement_change(movement.delta)}
              </strong>
              <span className="movement-reason">{movement.reason}</span>
              <time className="movement-time" dateTime={movement.createdAt}>
                {local_date_time(movement.createdAt)}
              </time>
            </li>
          ))}
        </ol>
      )}
    </Modal>
  );
}

export function DeleteLotDialog({ lot, error, onError, onClose, onDeleted }: LotDialogProps & { onDeleted: () => void }) {
  const [deleting, setDeleting] = useState(false);

  async function remove() {
    setDeleting(true);
    try {
      await send_request({ type: 'delete_stock', lotId: lot.id });
      onDeleted();
    } catch (failure) {
      onError(failure_text(failure));
      setDeleting(false);
    }
  }

  return (
    <Modal title={`Delete ${lot.name}?`} onClose={() => (deleting ? undefined : onClose())}>
      <ErrorBanner message={error} onDismiss={() => onError('')} />
      <p>This removes the stock lot and its movement history. This cannot be undone.</p>
      <p className="muted">Stock linked to a cutting plan cannot be deleted.</p>
      <div className="modal-actions">
        <button type="button" className="button" disabled={deleting} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={deleting} onClick={() => void remove()}>
          {deleting ? 'Deleting...' : 'Delete stock'}
        </button>
      </div>
    </Modal>
  );
}
