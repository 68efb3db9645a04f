import { useState, type FormEvent } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import type { InventoryChoices } from '../../lib/choices/inventoryChoices';
import { lot_request, with_kind, type Lot, type LotKind } from '../../lib/inventory/lot';
import { ErrorBanner, Field, Modal } from '../../widgets';
import { ChoiceInput } from './ChoiceInput';

export interface LotFormProps {
  /** The lot being received (empty id) or a copy of the lot being edited. */
  lot: Lot;
  initialReason: string;
  /** On hand as the table last showed it; an edit that changes it needs a reason. */
  tableQuantity: number;
  suggestions: InventoryChoices;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  onSaved: () => void;
}

/** Numbers as typed, so a half-typed value is never rewritten under the cursor. */
interface NumberTexts {
  thickness: string;
  length: string;
  width: string;
  quantity: string;
  cost: string;
}

const number_text = (value: number | null) => (value === null ? '' : String(value));
const optional_number = (text: string) => (text.trim() === '' ? null : Number(text));

export function LotForm({ lot: initial, initialReason, tableQuantity, suggestions, error, onError, onClose, onSaved }: LotFormProps) {
  const isNew = initial.id === '';
  const [lot, setLot] = useState(initial);
  const [texts, setTexts] = useState<NumberTexts>({
    thickness: number_text(initial.thickness),
    length: number_text(initial.length),
    width: number_text(initial.width),
    quantity: number_text(initial.quantity),
    cost: number_text(initial.cost),
  });
  const [reason, setReason] = useState(initialReason);
  const [saving, setSaving] = useState(false);

  const sheet = lot.kind === '2d';
  const quantityChanged = texts.quantity.trim() !== '' && Number(texts.quantity) !== tableQuantity;
  const reasonRequired = isNew || quantityChanged;

  const setText = (key: keyof NumberTexts) => (value: string) => setTexts((current) => ({ ...current, [key]: value }));
  const setField = <K extends 'name' | 'material' | 'grade' | 'profile' | 'location'>(key: K) => (value: string) =>
    setLot((current) => ({ ...current, [key]: value }));

  function changeKind(kind: LotKind) {
    const changed = with_kind(lot, kind);
    setLot(changed);
    setTexts((current) => ({ ...current, length: number_text(changed.length), width: number_text(changed.width) }));
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    const saved: Lot = {
      ...lot,
      thickness: optional_number(texts.thickness),
      length: Number(texts.length),
      // A bar keeps whatever second dimension it had; the form shows none for it.
      width: sheet ? Number(texts.width) : lot.width,
      quantity: Number(texts.quantity),
      cost: optional_number(texts.cost),
    };
    setSaving(true);
    try {
      await send_request({ type: isNew ? 'receive_stock' : 'update_stock', lot: lot_request(saved), reason });
      onSaved();
    } catch (failure) {
      onError(failure_text(failure));
      setSaving(false);
    }
  }

  return (
    <Modal title={isNew ? 'Receive stock' : `Edit ${initial.name}`} wide onClose={onClose}>
      <form className="lot-form" onSubmit={submit}>
        <ErrorBanner message={error} onDismiss={() => onError('')} />
        <p className="muted">Choose a suggested value or type a new one in the fields below.</p>
        <div className="form-grid">
          <Field label="Stock name">
            <input value={lot.name} required onChange={(event) => setField('name')(event.target.value)} />
          </Field>
          <Field label="Stock type">
            <select value={lot.kind} onChange={(event) => changeKind(event.target.value as LotKind)}>
              <option value="1d">1D — bar / profile</option>
              <option value="2d">2D — sheet / plate</option>
            </select>
          </Field>
          <Field label="Material">
            <ChoiceInput value={lot.material} onChange={setField('material')} choices={suggestions.materials} />
          </Field>
          <Field label="Grade">
            <ChoiceInput value={lot.grade} onChange={setField('grade')} choices={suggestions.grades} />
          </Field>
          {sheet ? (
            <Field label="Thickness (mm)">
              <input type="number" min={0} step="any" value={texts.thickness} onChange={(event) => setText('thickness')(event.target.value)} />
            </Field>
          ) : (
            <Field label="Profile">
              <ChoiceInput value={lot.profile} onChange={setField('profile')} choices={suggestions.profiles} />
            </Field>
          )}
          <Field label={sheet ? 'Sheet width (mm)' : 'Length (mm)'}>
            <input type="number" required min={0.001} step="any" value={texts.length} onChange={(event) => setText('length')(event.target.value)} />
          </Field>
          {sheet ? (
            <Field label="Sheet height (mm)">
              <input type="number" required min={0.001} step="any" value={texts.width} onChange={(event) => setText('width')(event.target.value)} />
            </Field>
          ) : null}
          <Field label={isNew ? 'Quantity received' : 'Quantity on hand'}>
            <input
              type="number"
              required
              min={isNew ? 1 : initial.reserved}
              step={1}
              value={texts.quantity}
              onChange={(event) => setText('quantity')(event.target.value)}
            />
          </Field>
          <Field label="Cost per stock piece (optional)">
            <input type="number" min={0} step="any" value={texts.cost} onChange={(event) => setText('cost')(event.target.value)} />
          </Field>
          <Field label="Storage location">
            <ChoiceInput value={lot.location} onChange={setField('location')} choices={suggestions.locations} />
          </Field>
        </div>
        <Field label={isNew ? 'Receipt note' : 'Quantity change reason'}>
          <input value={reason} required={reasonRequired} onChange={(event) => setReason(event.target.value)} />
        </Field>
        <div className="modal-actions">
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={saving}>
            {saving ? 'Saving...' : isNew ? 'Save stock receipt' : 'Save changes'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
