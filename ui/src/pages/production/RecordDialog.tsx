// Recording that one reserved piece was cut, or adding remnants measured later to a cut
// piece. One operation id serves every submission of one opening, so a submission the
// desktop program already stored is never stored twice.
import { Plus, Trash2 } from 'lucide-react';
import { useId, useState } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import { PieceDrawing } from '../../components/piece/PieceDrawing';
import {
  new_remnant,
  recorded_message,
  saved_remnants_note,
  short_piece_id,
  type ProductionPiece,
  type RemnantEntry,
} from '../../lib/production/production';
import type { Task } from '../../records/types';
import { ErrorBanner, Modal, StatusPill } from '../../widgets';

export interface RecordDialogProps {
  row: ProductionPiece;
  task: Task;
  operationId: string;
  locations: readonly string[];
  /** The page's banner, shown in the dialog too. */
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  onRecorded: (message: string) => void;
}

function millimetres(text: string): number {
  const value = text.trim() === '' ? 0 : Number(text);
  return Number.isFinite(value) ? value : 0;
}

export function RecordDialog({ row, task, operationId, locations, error, onError, onClose, onRecorded }: RecordDialogProps) {
  const [remnants, setRemnants] = useState<RemnantEntry[]>([]);
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const locationList = useId();
  const cut = row.status === 'cut';
  const sheet = task.kind === '2d';

  const change = (index: number, fields: Partial<RemnantEntry>) =>
    setRemnants((list) => list.map((remnant, i) => (i === index ? { ...remnant, ...fields } : remnant)));

  async function submit() {
    setBusy(true);
    try {
      await send_request({
        type: cut ? 'confirm_remnants' : 'record_cut',
        runId: row.runId,
        pieceId: row.pieceId,
        operationId,
        remnants,
      });
      onRecorded(recorded_message(remnants.length, row.remnantCount));
    } catch (failure) {
      onError(failure_text(failure));
    } finally {
      setBusy(false);
    }
  }

  const canSubmit = confirmed && !busy && (!cut || remnants.length > 0);
  return (
    <Modal
      title={cut ? 'Add retained remnants' : 'Record completed cutting'}
      wide
      className="record-dialog"
      onClose={() => {
        if (!busy) onClose();
      }}
    >
      <div className="modal-form">
        <ErrorBanner message={error} onDismiss={() => onError('')} />
        <div className="record-summary">
          <div>
            <div className="cell-main">{row.taskName}</div>
            <div className="cell-sub">
              {row.lotName} · {short_piece_id(row.pieceId)}
            </div>
          </div>
          <StatusPill value={row.status} />
        </div>
        {cut ? <p>{saved_remnants_note(row.remnantCount)}</p> : null}
        <details className="fold">
          <summary>View cutting plan for this piece</summary>
          <PieceDrawing piece={row.payload} task={task} />
        </details>
        <p>
          {cut
            ? 'Add measured offcuts from this completed piece. Previously confirmed material is included in the availability check.'
            : 'Completing this step consumes one reserved stock piece and records all of its planned parts as produced.'}
        </p>

        <section className="remnant-section" aria-label="Retained remnants">
          <div className="remnant-head">
            <h3>Retained remnants</h3>
            <button
              type="button"
              className="button"
              disabled={busy}
              onClick={() => setRemnants((list) => [...list, new_remnant(row.lotName, task.kind)])}
            >
              <Plus aria-hidden="true" size={15} /> Add measured remnant
            </button>
          </div>
          <p className="cell-sub">
            Add only material physically retained after cutting. Leave this empty if the remainder is scrap. Dimensions
            below are in millimetres.
          </p>
          <datalist id={locationList}>
            {locations.map((location) => (
              <option key={location} value={location} />
            ))}
          </datalist>
          {remnants.map((remnant, index) => (
            <fieldset key={index} className="remnant-row" aria-label={`Remnant ${index + 1}`}>
              <label className="field">
                <span className="field-label">Name</span>
                <input value={remnant.name} onChange={(event) => change(index, { name: event.target.value })} />
              </label>
              <label className="field">
                <span className="field-label">{sheet ? 'Width (mm)' : 'Length (mm)'}</span>
                <input
                  type="number"
                  min={0.001}
                  step="any"
                  value={remnant.length === 0 ? '' : String(remnant.length)}
                  onChange={(event) => change(index, { length: millimetres(event.target.value) })}
                />
              </label>
              {sheet ? (
                <label className="field">
                  <span className="field-label">Height (mm)</span>
                  <input
                    type="number"
                    min={0.001}
                    step="any"
                    value={remnant.width ? String(remnant.width) : ''}
                    onChange={(event) => change(index, { width: millimetres(event.target.value) })}
                  />
                </label>
              ) : null}
              <label className="field">
                <span className="field-label">Location</span>
                <input
                  list={locationList}
                  value={remnant.location}
                  onChange={(event) => change(index, { location: event.target.value })}
                />
              </label>
              <button
                type="button"
                className="icon-button danger"
                aria-label={`Remove remnant ${index + 1}`}
                title={`Remove remnant ${index + 1}`}
                disabled={busy}
                onClick={() => setRemnants((list) => list.filter((_, i) => i !== index))}
              >
                <Trash2 aria-hidden="true" size={16} />
              </button>
            </fieldset>
          ))}
        </section>

        <label className="confirm-line">
          <input type="checkbox" checked={confirmed} onChange={(event) => setConfirmed(event.target.checked)} />
          <span>This stock piece has been cut, and any listed remnants were measured and retained.</span>
        </label>

        <div className="modal-actions">
          <button type="button" className="button" disabled={busy} onClick={onClose}>
            Back
          </button>
          <button type="button" className="button primary" disabled={!canSubmit} aria-busy={busy} onClick={() => void submit()}>
            {busy ? 'Recording…' : cut ? 'Save new remnants' : 'Record cutting & update stock'}
          </button>
        </div>
      </div>
    </Modal>
  );
}
