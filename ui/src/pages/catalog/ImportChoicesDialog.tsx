import { FileSpreadsheet } from 'lucide-react';
import { useState } from 'react';
import { choose_open_files, failure_text, read_file_bytes } from '../../bridge/host';
import { path_file_name } from '../../lib/fileNames';
import { CHOICES_TEMPLATE_NAME, choices_template_workbook, read_choices_file } from '../../lib/choices/choicesFile';
import type { InventoryChoices } from '../../lib/choices/inventoryChoices';
import { grouped } from '../../lib/text/locale';
import { ErrorBanner, Modal } from '../../widgets';
import { save_sample } from '../saveSample';
import { CATEGORIES, CATEGORY_ORDER } from './categories';

export interface ImportChoicesDialogProps {
  /** The page is storing the catalog. */
  saving: boolean;
  error: string;
  onError: (message: string) => void;
  onClose: () => void;
  onImport: (found: InventoryChoices) => void;
}

export function ImportChoicesDialog({ saving, error, onError, onClose, onImport }: ImportChoicesDialogProps) {
  const [reading, setReading] = useState(false);
  const [result, setResult] = useState<{ fileName: string; choices: InventoryChoices } | null>(null);
  const busy = reading || saving;

  async function chooseFile() {
    try {
      const chosen = await choose_open_files(['csv', 'tsv', 'txt', 'xlsx'], false);
      if (typeof chosen !== 'string') return;
      setReading(true);
      setResult(null);
      onError('');
      const fileName = path_file_name(chosen, 'choices');
      try {
        setResult({ fileName, choices: read_choices_file(fileName, await read_file_bytes(chosen)) });
      } finally {
        setReading(false);
      }
    } catch (failure) {
      onError(failure_text(failure));
    }
  }

  return (
    <Modal title="Import inventory choices" wide onClose={() => (busy ? undefined : onClose())}>
      <ErrorBanner message={error} onDismiss={() => onError('')} />
      <p className="import-intro">
        Import a CSV or Excel file with any of these columns: location, material, grade, profile. Imported values join
        the choices saved here.
      </p>
      <div className="template-box">
        <div>
          <strong>Start with a template</strong>
          <p className="muted">Fill the columns you need and leave other cells blank.</p>
        </div>
        <button type="button" className="button" onClick={() => void save_sample(CHOICES_TEMPLATE_NAME, choices_template_workbook(), onError)}>
          Excel template
        </button>
      </div>
      <button type="button" className="file-choice" disabled={busy} aria-busy={reading} onClick={() => void chooseFile()}>
        <FileSpreadsheet aria-hidden="true" size={22} />
        <span className="file-choice-title">{result ? 'Choose another file' : 'Choose CSV or Excel file'}</span>
        <span className="muted">CSV, TSV, TXT, or XLSX</span>
      </button>
      {result ? (
        <div className="import-result" aria-label="Values found">
          <strong>{result.fileName}</strong>
          <ul>
            {CATEGORY_ORDER.map((key) => (
              <li key={key}>
                {CATEGORIES[key].label}: {grouped(result.choices[key].length)}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      <div className="modal-actions">
        <button type="button" className="button" disabled={busy} onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="button primary"
          disabled={!result || busy}
          onClick={() => result && onImport(result.choices)}
        >
          {busy ? 'Importing...' : 'Import choices'}
        </button>
      </div>
    </Modal>
  );
}
