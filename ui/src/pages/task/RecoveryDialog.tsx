// Offers edits recovered from an earlier session that no longer fit the stored task.
import type { RecoveryDraft } from '../../lib/task/recoveryStore';
import { grouped } from '../../lib/text/locale';
import { Modal } from '../../widgets';

const SHOWN_ROWS = 50;

export interface RecoveryDialogProps {
  draft: RecoveryDraft;
  taskRevision: number;
  /** Applying is possible only on a draft task. */
  canApply: boolean;
  onApply: () => void;
  onKeep: () => void;
  onDownload: () => void;
}

export function RecoveryDialog({ draft, taskRevision, canApply, onApply, onKeep, onDownload }: RecoveryDialogProps) {
  const recordedAt = new Date(draft.recordedAt);
  const when = Number.isNaN(recordedAt.getTime()) ? draft.recordedAt : recordedAt.toLocaleString();
  const entries = draft.rows.slice(0, SHOWN_ROWS);
  return (
    // The user must choose: closing the dialog does nothing.
    <Modal title="Recover interrupted edits" wide className="recovery-dialog" onClose={() => undefined}>
      <p>
        Edits from {when} were recovered. They belong to revision {draft.revision}; this task is now revision {taskRevision}.
        Review them before applying to the current draft.
      </p>
      <div className="recovery-table">
        <table>
          <thead>
            <tr>
              <th scope="col">Section</th>
              <th scope="col">Recovered row</th>
            </tr>
          </thead>
          <tbody>
            {entries.map(([id, row]) => (
              <tr key={id}>
                <td>{row ? row.section : 'Deleted'}</td>
                <td className="recovered-row">{row ? JSON.stringify(row.data) : id}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <p className="muted">
        {grouped(draft.rows.length)} changed rows{draft.settings !== null ? ' and updated rules' : ''}. Download the recovery
        file to inspect every edit.
      </p>
      <div className="modal-actions">
        <button type="button" className="button" onClick={onDownload}>
          Download recovery
        </button>
        <button type="button" className="button" onClick={onKeep}>
          Keep saved version
        </button>
        <button type="button" className="button primary" disabled={!canApply} onClick={onApply}>
          Apply recovered edits
        </button>
      </div>
    </Modal>
  );
}
