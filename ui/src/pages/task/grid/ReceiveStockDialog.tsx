import { useState } from 'react';
import { row_name } from '../../../lib/task/gridColumns';
import type { TaskRow } from '../../../records/types';
import { ErrorBanner, Field, Modal } from '../../../widgets';

export interface ReceiptForm {
  quantity: number;
  location: string;
  reason: string;
}

export interface ReceiveStockDialogProps {
  row: TaskRow;
  busy: boolean;
  error: string;
  onReceive: (form: ReceiptForm) => void;
  onClose: () => void;
}

/** "Receive planned stock into inventory": a physical receipt of one planned stock row. */
export function ReceiveStockDialog({ row, busy, error, onReceive, onClose }: ReceiveStockDialogProps) {
  const [quantity, setQuantity] = useState('1');
  const [location, setLocation] = useState('Main store');
  const [reason, setReason] = useState('Stock received');
  const count = Number(quantity);
  const ready = !busy && reason.trim() !== '' && quantity.trim() !== '' && count > 0;
  return (
    <Modal title="Receive planned stock into inventory" onClose={() => (busy ? undefined : onClose())}>
      <ErrorBanner message={error} />
      <p>
        Record a physical receipt of {row_name(row.data)}. Dimensions, material and imported geometry will be copied from
        this stock row.
      </p>
      <Field label="Quantity physically received">
        <input type="number" min={1} step={1} value={quantity} onChange={(event) => setQuantity(event.target.value)} />
      </Field>
      <Field label="Storage location">
        <input value={location} onChange={(event) => setLocation(event.target.value)} />
      </Field>
      <Field label="Receipt reason">
        <input value={reason} onChange={(event) => setReason(event.target.value)} />
      </Field>
      <div className="modal-actions">
        <button type="button" className="button" disabled={busy} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="button primary"
          disabled={!ready}
          onClick={() => onReceive({ quantity: count, location, reason })}
        >
          Record receipt &amp; link stock
        </button>
      </div>
    </Modal>
  );
}
