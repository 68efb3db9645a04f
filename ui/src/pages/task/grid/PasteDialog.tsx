import { useState } from 'react';
import { pasted_lines } from '../../../lib/task/gridEdits';
import type { GridColumn } from '../../../lib/task/gridColumns';
import { Modal } from '../../../widgets';

export interface PasteDialogProps {
  section: string;
  columns: readonly GridColumn[];
  busy: boolean;
  /** Adds the rows and saves; the grid closes the dialog and shows any failure in its own banner. */
  onPaste: (text: string) => void;
  onClose: () => void;
}

/** "Paste <section> from a spreadsheet": tab-separated lines become new rows, cells in column order. */
export function PasteDialog({ section, columns, busy, onPaste, onClose }: PasteDialogProps) {
  const [text, setText] = useState('');
  const count = pasted_lines(text).length;
  return (
    <Modal title={`Paste ${section} from a spreadsheet`} onClose={() => (busy ? undefined : onClose())} wide>
      <p className="muted-text">
        Copy cells without a header row. Columns: {columns.map((column) => column.header).join(', ')}.
      </p>
      <textarea
        className="paste-area"
        aria-label={`Paste ${section} from a spreadsheet`}
        placeholder="Paste tab-separated cells here…"
        rows={10}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <div className="modal-actions">
        <button type="button" className="button" disabled={busy} onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="button primary" disabled={count === 0 || busy} onClick={() => onPaste(text)}>
          Add {count} rows
        </button>
      </div>
    </Modal>
  );
}
