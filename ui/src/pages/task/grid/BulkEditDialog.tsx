import { useState } from 'react';
import { INHERITED_KEYS, type GridColumn } from '../../../lib/task/gridColumns';
import { Field, Modal } from '../../../widgets';

export interface BulkEditDialogProps {
  count: number;
  columns: readonly GridColumn[];
  /** Linear tasks can give material, grade and profile back to the task defaults. */
  linear: boolean;
  busy: boolean;
  /** Sets the field on every selected row: to the text, or to null to inherit again. */
  onApply: (key: string, value: string | null) => void;
  onClose: () => void;
}

/** "Edit <n> selected rows": one field set on every selected row, as one action. */
export function BulkEditDialog({ count, columns, linear, busy, onApply, onClose }: BulkEditDialogProps) {
  const choices = [...columns].sort((a, b) => Number(b.key === 'quantity') - Number(a.key === 'quantity'));
  const [key, setKey] = useState(choices[0]?.key ?? 'quantity');
  const [value, setValue] = useState('');
  const inheritable = linear && INHERITED_KEYS.includes(key);
  return (
    <Modal title={`Edit ${count} selected rows`} onClose={onClose}>
      <Field label="Field">
        <select value={key} onChange={(event) => setKey(event.target.value)}>
          {choices.map((column) => (
            <option key={column.key} value={column.key}>
              {column.header}
            </option>
          ))}
        </select>
      </Field>
      <Field label="New value">
        <input value={value} onChange={(event) => setValue(event.target.value)} />
      </Field>
      <div className="modal-actions">
        {inheritable ? (
          <button type="button" className="button" disabled={busy} onClick={() => onApply(key, null)}>
            Use task default
          </button>
        ) : null}
        <button type="button" className="button primary" disabled={busy} onClick={() => onApply(key, value)}>
          Apply to selected
        </button>
      </div>
    </Modal>
  );
}
