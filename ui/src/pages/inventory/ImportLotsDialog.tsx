import { useState, type FormEvent } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import { INVENTORY_SAMPLE_CSV_NAME, inventory_sample_csv } from '../../lib/inventory/inventoryFile';
import { dimensions_text, lot_request, type Lot } from '../../lib/inventory/lot';
import { grouped } from '../../lib/text/locale';
import { ErrorBanner, Field, Modal } from '../../widgets';
import { save_sample } from '../saveSample';

const PREVIEW_ROWS = 10;

export interface ImportLotsDialogProps {
  fileName: string;
  lots: readonly Lot[];
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  /** Receives the number of lots the host added. */
  onImported: (count: number) => void;
}

export function ImportLotsDialog({ fileName, lots, error, onError, onClose, onImported }: ImportLotsDialogProps) {
  const [note, setNote] = useState(`Imported from ${fileName}`);
  const [importing, setImporting] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (note.trim() === '') return;
    setImporting(true);
    try {
      const count = await send_request<number>({ type: 'import_stock', lots: lots.map(lot_request), reason: note });
      onImported(count);
    } catch (failure) {
      onError(failure_text(failure));
      setImporting(false);
    }
  }

  return (
    <Modal title={`Import ${fileName}`} wide onClose={() => (importing ? undefined : onClose())}>
      <form className="modal-form" onSubmit={submit}>
        <ErrorBanner message={error} onDismiss={() => onError('')} />
        <p>{grouped(lots.length)} stock lots will be added. Existing lots will not be changed.</p>
        <div className="table-scroll">
          <table className="data-table">
            <thead>
              <tr>
                <th scope="col">No.</th>
                <th scope="col">Stock</th>
                <th scope="col">Type</th>
                <th scope="col">Material</th>
                <th scope="col">Dimensions (mm)</th>
                <th scope="col" className="number">
                  Quantity
                </th>
                <th scope="col">Location</th>
              </tr>
            </thead>
            <tbody>
              {lots.slice(0, PREVIEW_ROWS).map((lot, index) => (
                <tr key={index}>
                  <td className="number">{index + 1}</td>
                  <td>{lot.name}</td>
                  <td>{lot.kind.toUpperCase()}</td>
                  <td>{lot.material}</td>
                  <td>{dimensions_text(lot, ' x ')}</td>
                  <td className="number">{grouped(lot.quantity)}</td>
                  <td>{lot.location}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {lots.length > PREVIEW_ROWS ? <p className="muted">Showing the first 10 lots.</p> : null}
        <Field label="Receipt note">
          <input value={note} required onChange={(event) => setNote(event.target.value)} />
        </Field>
        <div className="modal-actions">
          <button type="button" className="button modal-actions-start" onClick={() => void save_sample(INVENTORY_SAMPLE_CSV_NAME, inventory_sample_csv(), onError)}>
            Download template
          </button>
          <button type="button" className="button" disabled={importing} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={importing || note.trim() === ''}>
            {importing ? 'Importing...' : 'Import stock'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
