// Writing a reviewed import: the rows go through the task editor in batches of 1,000, each
// saved before the next, then every file is stored with the task as an attachment with
// its report. An import that fails part way keeps its rows and the attachments it stored,
// so trying again stores only what the task lacks: each row once and each file once.
import { bytes_to_base64, type DataRequest } from '../../bridge/host';
import type { RowSection, Task, TaskRow } from '../../records/types';
import { grouped } from '../text/locale';
import type { TaskEditor } from '../task/editor';
import { section_extent } from '../task/positions';
import { miter_cuts_of, settings_of } from '../task/settings';
import { attachment_report, file_rows, NO_USABLE_ROWS, type ChosenFile, type ImportTarget } from './importFiles';

export const IMPORT_BATCH_SIZE = 1000;
export const SAVING_IMPORTED_ROWS = 'Saving imported rows…';

type Request = <T>(request: DataRequest) => Promise<T>;

/** What an import has stored so far; it belongs to one state of the review. */
export interface ImportProgress {
  /** The review state the rows were collected from; any change of files, units or items starts afresh. */
  version: number;
  rows: TaskRow[];
  attachmentsStored: Set<number>;
}

export interface ImportMemory {
  progress: ImportProgress | null;
}

export interface ImportJob {
  editor: TaskEditor;
  request: Request;
  task: Pick<Task, 'kind' | 'settings'>;
  files: readonly ChosenFile[];
  target: ImportTarget;
  mode: string;
  version: number;
  memory: ImportMemory;
  onStatus: (label: string) => void;
}

function angled(row: TaskRow): boolean {
  const nonzero = (value: unknown) => {
    const number = typeof value === 'number' ? value : Number(String(value ?? '').trim() || '0');
    return number !== 0;
  };
  return row.section === 'parts' && (nonzero(row.data.leftAngleDeg) || nonzero(row.data.rightAngleDeg));
}

async function collect_rows(job: ImportJob): Promise<TaskRow[]> {
  const rows: TaskRow[] = [];
  for (const file of job.files) {
    for (const row of file_rows(file, job.task, job.target, job.mode)) rows.push(row);
  }
  if (rows.length === 0) throw new Error(NO_USABLE_ROWS);
  const next = new Map<RowSection, number>();
  for (const section of ['parts', 'stock'] as const) {
    if (!rows.some((row) => row.section === section)) continue;
    const extent = await section_extent(job.request, job.editor.taskId, section, job.editor.state.changes);
    next.set(section, extent.next);
  }
  return rows.map((row) => {
    const position = next.get(row.section)!;
    next.set(row.section, position + 1);
    return { ...row, position };
  });
}

export function save_import(job: ImportJob): Promise<void> {
  // One piece of work: no undo or redo takes a batch back while the batches are saved.
  return job.editor.runWork(async () => {
    // The workspace reads and checks the task once, when the import has ended or stopped.
    const release = job.editor.holdReads();
    try {
      await save_rows_and_files(job);
    } finally {
      release();
    }
  });
}

/**
 * The rows of an earlier attempt the task does not hold now. While that attempt stood
 * stopped, undo and redo may have taken back or brought back any of its batches, so what
 * it saved is asked of the task rather than remembered.
 */
async function unstored_rows(job: ImportJob, rows: readonly TaskRow[]): Promise<TaskRow[]> {
  const missing: TaskRow[] = [];
  for (let start = 0; start < rows.length; start += IMPORT_BATCH_SIZE) {
    const slice = rows.slice(start, start + IMPORT_BATCH_SIZE);
    const ids = slice.map((row) => row.id);
    const stored = await job.request<TaskRow[]>({ type: 'rows_by_ids', taskId: job.editor.taskId, ids });
    const found = new Set(stored.map((row) => row.id));
    for (const row of slice) if (!found.has(row.id)) missing.push(row);
  }
  return missing;
}

async function save_rows_and_files(job: ImportJob): Promise<void> {
  const { editor, memory } = job;
  job.onStatus(SAVING_IMPORTED_ROWS);
  // Also stores what undo and redo changed while an earlier attempt stood stopped.
  await editor.flush();
  const retry = memory.progress?.version === job.version;
  if (!retry) {
    memory.progress = { version: job.version, rows: await collect_rows(job), attachmentsStored: new Set() };
  }
  const progress = memory.progress!;
  const { rows } = progress;

  const settings = settings_of(editor.state.task ?? job.task);
  if (job.task.kind !== '2d' && !miter_cuts_of(settings) && rows.some(angled)) {
    editor.changeSettings({ ...settings, miterCuts: true });
  }

  const todo = retry ? await unstored_rows(job, rows) : rows;
  let done = rows.length - todo.length;
  for (let start = 0; start < todo.length; start += IMPORT_BATCH_SIZE) {
    const slice = todo.slice(start, start + IMPORT_BATCH_SIZE);
    editor.edit(slice.map((row) => ({ before: null, after: row })));
    await editor.flush();
    done += slice.length;
    job.onStatus(`Saved ${grouped(done)} of ${grouped(rows.length)} rows…`);
  }
  // A retry that finds every row stored may still carry the settings change.
  await editor.flush();

  for (let index = 0; index < job.files.length; index += 1) {
    if (progress.attachmentsStored.has(index)) continue;
    const file = job.files[index]!;
    await job.request<string>({
      type: 'add_attachment',
      taskId: editor.taskId,
      name: file.name,
      base64: bytes_to_base64(file.bytes),
      report: attachment_report(file, job.task, job.mode),
    });
    progress.attachmentsStored.add(index);
  }
  await editor.refresh();
}
