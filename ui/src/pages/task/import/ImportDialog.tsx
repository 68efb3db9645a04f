// "Import parts & stock": files are read one by one by the import worker, reviewed here,
// and only added once the user confirms the review and nothing blocks. Rows go in through
// the task editor; every file is kept with the task together with its reviewed report.
import { FileSpreadsheet, FolderOpen, Shapes } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  choose_open_files,
  export_to_file,
  failure_text,
  read_file_bytes,
  send_request,
  type DataRequest,
} from '../../../bridge/host';
import type { DrawingImportReport, LinearDrawingReport } from '../../../lib/drawing/types';
import { linear_sample_csv, linear_sample_workbook, sheet_sample_csv, sheet_template_workbook } from '../../../lib/import/samples';
import {
  chosen_file,
  file_blocks,
  file_counts,
  file_needs_review,
  is_dstv_member_file,
  is_list,
  total_counts,
  type ChosenFile,
  type ImportTarget,
} from '../../../lib/importDialog/importFiles';
import { read_with_worker } from '../../../lib/importDialog/importWorker';
import { save_import, type ImportMemory } from '../../../lib/importDialog/saveImport';
import type { TaskEditor } from '../../../lib/task/editor';
import { settings_of, unit_of } from '../../../lib/task/settings';
import { grouped } from '../../../lib/text/locale';
import { is_length_unit } from '../../../lib/units';
import type { Task } from '../../../records/types';
import { BusyIndicator, ErrorBanner, Modal } from '../../../widgets';
import { ListReview, SheetDrawingReview } from './FileReviews';
import { MemberDrawingReview } from './MemberDrawingReview';
import { Nc1PreviewPanel } from './Nc1PreviewPanel';
import { UnitSelect } from './UnitSelect';
import './importDialog.css';

const LINEAR_EXTENSIONS = ['csv', 'tsv', 'txt', 'xlsx', 'dxf', 'nc1', 'nc', 'dstv'];
const SHEET_EXTENSIONS = ['csv', 'xlsx', 'dxf', 'nc', 'nc1'];

export interface ImportDialogProps {
  editor: TaskEditor;
  task: Task;
  /** Files dropped on the window: read at once. */
  paths?: readonly string[] | null;
  onClose: () => void;
  /** Told whenever the dialog starts or stops reading or saving, and false when it goes. */
  onBusyChange?: (busy: boolean) => void;
  request?: <T>(request: DataRequest) => Promise<T>;
}

function file_name(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

const plural = (count: number, word: string) => `${grouped(count)} ${word}${count === 1 ? '' : 's'}`;

function target_labels(linear: boolean): [ImportTarget, string][] {
  return linear
    ? [
        ['both', 'Parts and stock'],
        ['parts', 'Required parts only'],
        ['stock', 'Available stock only'],
      ]
    : [
        ['both', 'Required stock and parts'],
        ['parts', 'Required parts'],
        ['stock', 'Available stock'],
      ];
}

function summary_target(target: ImportTarget, files: readonly ChosenFile[], linear: boolean): string {
  if (target === 'stock') return 'Available stock';
  if (target === 'parts' || !files.some(is_list)) return 'Required parts';
  return linear ? 'Parts and stock' : 'Required stock and parts';
}

function file_summary(file: ChosenFile): string {
  if (file.linearReport) return plural(file_counts(file).items, 'member');
  if (file.report) return plural(file.report.items.length, 'item');
  const parts = file.rows.filter((row) => row.section === 'parts').length;
  const stock = file.rows.length - parts;
  const text = [parts > 0 ? plural(parts, 'part') : '', stock > 0 ? `${grouped(stock)} stock` : ''].filter(Boolean).join(' · ');
  return text || '0 items';
}

export function ImportDialog({ editor, task, paths, onClose, onBusyChange, request = send_request }: ImportDialogProps) {
  const linear = task.kind !== '2d';
  const taskUnit = unit_of(settings_of(task));
  const [mode, setMode] = useState('auto');
  const [target, setTarget] = useState<ImportTarget>(linear ? 'both' : 'parts');
  const [files, setFiles] = useState<ChosenFile[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState('');
  const [reviewed, setReviewed] = useState(false);
  // Every change of files, units or items is a new review state; a partial save belongs to one.
  const [version, setVersion] = useState(0);
  const memory = useRef<ImportMemory>({ progress: null });
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const isBusy = busy !== '';
  const onBusyRef = useRef(onBusyChange);
  onBusyRef.current = onBusyChange;
  useEffect(() => {
    onBusyRef.current?.(isBusy);
    return () => onBusyRef.current?.(false);
  }, [isBusy]);

  const changed = () => {
    setReviewed(false);
    setVersion((v) => v + 1);
  };

  const read_files = async (chosen: readonly string[]) => {
    setError('');
    setReviewed(false);
    const read: ChosenFile[] = [];
    try {
      for (const path of chosen) {
        const name = file_name(path);
        setBusy(`Reading ${name}…`);
        const bytes = await read_file_bytes(path);
        const answer = await read_with_worker({ name, bytes, kind: task.kind, unit: taskUnit, section: target });
        read.push(chosen_file(name, bytes, answer as Record<string, unknown>));
        // Let the page breathe between files.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      if (!alive.current) return;
      setFiles(read);
      changed();
    } catch (failure) {
      if (alive.current) setError(failure_text(failure));
    } finally {
      if (alive.current) setBusy('');
    }
  };

  const choose = () => {
    choose_open_files(linear ? LINEAR_EXTENSIONS : SHEET_EXTENSIONS).then((chosen) => {
      if (chosen === null) return;
      void read_files(Array.isArray(chosen) ? chosen : [chosen]);
    }, (failure: unknown) => setError(failure_text(failure)));
  };

  // Dropped files are read at once: those that opened the dialog and any dropped while it is
  // open. A drop while the dialog reads or saves is left alone, so the work under way is kept.
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const readDrop = useRef<readonly string[] | null | undefined>(null);
  useEffect(() => {
    if (!paths || paths.length === 0 || readDrop.current === paths || busyRef.current !== '') return;
    readDrop.current = paths;
    void read_files(paths);
  }, [paths]);

  const replace_file = (index: number, next: ChosenFile) => {
    setFiles((current) => current.map((file, i) => (i === index ? next : file)));
    changed();
  };

  const download = (workbook: boolean) => {
    const unit = mode === 'auto' ? (is_length_unit(taskUnit) ? taskUnit : 'mm') : mode;
    const sample = linear
      ? workbook
        ? linear_sample_workbook(unit, target)
        : linear_sample_csv(unit, target)
      : workbook
        ? sheet_template_workbook()
        : sheet_sample_csv();
    const data = 'text' in sample ? sample.text : sample.bytes;
    export_to_file(sample.fileName, data).catch((failure: unknown) => setError(failure_text(failure)));
  };

  const add = () => {
    setError('');
    save_import({ editor, request, task, files, target, mode, version, memory: memory.current, onStatus: setBusy }).then(
      () => {
        if (alive.current) onClose();
      },
      (failure: unknown) => {
        if (!alive.current) return;
        setError(failure_text(failure));
        setBusy('');
      },
    );
  };

  // Worked out once per change of the review: the workspace draws this dialog again on every
  // save, and a list may hold many thousands of rows.
  const kind = task.kind;
  const counts = useMemo(() => total_counts(files), [files]);
  const blocked = useMemo(() => files.some((file) => file_blocks(file, { kind, settings: null }, mode)), [files, kind, mode]);
  const marks = useMemo(
    () => new Map(files.map((file) => [file, { needs: file_needs_review(file, { kind, settings: null }, mode), summary: file_summary(file) }])),
    [files, kind, mode],
  );
  const canAdd = busy === '' && reviewed && !blocked && counts.items > 0;
  const dstvFiles = files.filter(is_dstv_member_file);
  const combineDstv = dstvFiles.length > 1;
  const someList = files.some(is_list);
  const itemsWord = plural(counts.items, 'item');

  return (
    <Modal title="Import parts & stock" wide className="import-dialog" onClose={() => (busy ? undefined : onClose())}>
      <fieldset className="import-body" disabled={busy !== ''}>
        {files.length === 0 ? (
          <section className="import-kinds" aria-label={`Supported ${linear ? '1D' : '2D'} imports`}>
            <h3>{linear ? 'Import cut lists or member drawings' : 'Import part lists or irregular shapes'}</h3>
            <div className="import-options">
              <div className="import-option">
                <FileSpreadsheet aria-hidden="true" size={22} />
                <strong>Part &amp; stock lists</strong>
                <span className="import-badge">CSV · XLSX</span>
                <p>Bring in dimensions and quantities from a spreadsheet.</p>
              </div>
              <div className="import-option">
                <Shapes aria-hidden="true" size={22} />
                <strong>{linear ? 'Member drawings' : 'Irregular shapes'}</strong>
                <span className="import-badge">DXF · NC1</span>
                <p>{linear ? 'Review cut lengths from DXF or DSTV member files.' : 'Import shape outlines for parts or remnant sheets.'}</p>
              </div>
            </div>
            <p className="muted-text">
              {linear
                ? 'Lists can contain parts and stock. Review drawing cut lengths and quantities before adding them.'
                : 'Review units and geometry before adding anything to the job.'}{' '}
              Original files are saved with the task.
            </p>
          </section>
        ) : null}

        <ErrorBanner message={error} />

        {files.length === 0 ? (
          <label className="inline-field">
            Import as{' '}
            <select value={target} onChange={(event) => setTarget(event.target.value as ImportTarget)}>
              {target_labels(linear).map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        ) : null}

        {linear && (files.length === 0 || someList) ? (
          <label className="inline-field">
            Lengths in imported lists{' '}
            <UnitSelect
              value={mode}
              autoLabel="Auto — use units declared in each file"
              onChange={(unit) => {
                setMode(unit);
                setFiles((current) => current.map(({ listUnit: _unit, ...file }) => file));
                changed();
              }}
            />
            <small className="muted-text">Converted to this task’s {taskUnit} units when added.</small>
          </label>
        ) : null}

        {files.length === 0 ? (
          <div className="sample-area">
            <p className="muted-text">
              {!linear && target !== 'both'
                ? 'Start with a sample of parts and sheets.'
                : 'Mixed lists use a Type column or Excel sheets named Parts and Stock.'}
            </p>
            <button type="button" className="button" onClick={() => download(false)}>
              Download sample CSV
            </button>
            <button type="button" className="button" onClick={() => download(true)}>
              Download sample XLSX
            </button>
          </div>
        ) : null}

        {busy !== '' ? <BusyIndicator label={busy} /> : null}

        {files.length > 0 ? (
          <div className="chosen-files">
            <p>
              <strong>{plural(files.length, 'file')} selected</strong>
              <br />
              <span className="muted-text">
                {itemsWord} · {summary_target(target, files, linear)} · Original files are saved with the task
              </span>
            </p>
            <button type="button" className="button" onClick={choose}>
              Choose different files
            </button>
          </div>
        ) : (
          <button type="button" className="choose-files" onClick={choose}>
            <FolderOpen aria-hidden="true" size={26} />
            <strong>Choose files to import</strong>
            <span>{linear ? 'CSV · TSV · TXT · XLSX · DXF · NC1 · NC · DSTV' : 'CSV · XLSX · DXF · NC1'} · Multiple files supported</span>
          </button>
        )}

        {combineDstv ? (
          <section className="file-review" aria-label="NC1 member drawings">
            <header className="file-review-head">
              <ReviewMark needs={dstvFiles.some((file) => marks.get(file)?.needs)} />
              <strong>NC1 member drawings</strong>
              <span className="muted-text">{plural(dstvFiles.length, 'file')}</span>
            </header>
            <MemberDrawingReview
              report={dstvFiles[0]!.linearReport!}
              related={dstvFiles.slice(1).map((file) => file.linearReport!)}
              disabled={busy !== ''}
              onChange={(report: LinearDrawingReport, which: number) => {
                const file = dstvFiles[which]!;
                replace_file(files.indexOf(file), { ...file, linearReport: report });
              }}
            />
          </section>
        ) : null}

        {files.map((file, index) =>
          combineDstv && is_dstv_member_file(file) ? null : (
            <section key={`${index}-${file.name}`} className="file-review" aria-label={`Review of ${file.name}`}>
              <header className="file-review-head">
                <ReviewMark needs={marks.get(file)?.needs === true} />
                <strong>{file.name}</strong>
                <span className="muted-text">{marks.get(file)?.summary}</span>
              </header>
              {file.linearReport ? (
                <MemberDrawingReview
                  report={file.linearReport}
                  disabled={busy !== ''}
                  onChange={(report: LinearDrawingReport) => replace_file(index, { ...file, linearReport: report })}
                />
              ) : null}
              {linear && is_list(file) ? (
                <ListReview
                  file={file}
                  mode={mode}
                  taskUnit={taskUnit}
                  onListUnit={(unit) => replace_file(index, { ...file, listUnit: unit })}
                />
              ) : null}
              {file.report ? (
                <SheetDrawingReview
                  report={file.report}
                  onChange={(report: DrawingImportReport) => replace_file(index, { ...file, report })}
                />
              ) : null}
              {file.report && file.nc1Preview ? (
                <details className="fold">
                  <summary>Preview NC1 faces</summary>
                  <Nc1PreviewPanel preview={file.nc1Preview} fileName={file.name} />
                </details>
              ) : null}
              <ImportNotes file={file} />
            </section>
          ),
        )}
      </fieldset>

      {files.length > 0 ? (
        <footer className="import-foot">
          <label className="check-line">
            <input type="checkbox" checked={reviewed} disabled={busy !== ''} onChange={(event) => setReviewed(event.target.checked)} />{' '}
            {linear
              ? 'I have reviewed the cut lengths, quantities, units, and import notes.'
              : 'I have reviewed the import notes, units, and any stock voids.'}
          </label>
          <span className="muted-text">
            {itemsWord} · {grouped(counts.pieces)} pieces{blocked ? ' · Needs review' : ''}
          </span>
          <span className="modal-actions">
            <button type="button" className="button" disabled={busy !== ''} onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="button primary" disabled={!canAdd} onClick={add}>
              Add {itemsWord}
            </button>
          </span>
        </footer>
      ) : null}
    </Modal>
  );
}

function ReviewMark({ needs }: { needs: boolean }) {
  return <span className={needs ? 'review-mark needs' : 'review-mark'}>{needs ? 'Needs review' : 'Ready to review'}</span>;
}

function ImportNotes({ file }: { file: ChosenFile }) {
  const issues = file.linearReport?.issues ?? file.report?.issues;
  const notes = issues && issues.length > 0 ? issues.map((issue) => issue.message) : file.warnings;
  if (notes.length === 0) return null;
  return (
    <details className="fold import-notes">
      <summary>{plural(notes.length, 'import note')}</summary>
      <ul>
        {notes.map((note, index) => (
          <li key={index}>{note}</li>
        ))}
      </ul>
    </details>
  );
}
