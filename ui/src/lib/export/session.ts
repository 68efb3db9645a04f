// The export worker's side of an export: it collects the run's pieces batch by batch and builds
// the document when asked. One session serves one export; a failure keeps what was collected.
import { build_export, type ExportFile } from './buildExport';
import { complete_result, type ExportRun, type ExportTask } from './context';

export type ExportMessage =
  | { type: 'start'; task: ExportTask; run: ExportRun; format: string }
  | { type: 'batch'; unplaced: boolean; items: unknown[] }
  | { type: 'finish' }
  | { type: string; [key: string]: unknown };

export type ExportAnswer = { ready: true } | ExportFile | { error: string };

export class ExportSession {
  private task: ExportTask | null = null;
  private run: ExportRun | null = null;
  private format = '';
  private placed: unknown[] = [];
  private unplaced: unknown[] = [];

  handle(message: ExportMessage): ExportAnswer {
    try {
      return this.answer(message);
    } catch (failure) {
      return { error: String(failure instanceof Error ? failure : new Error(String(failure))) };
    }
  }

  private answer(message: ExportMessage): ExportAnswer {
    switch (message.type) {
      case 'start': {
        const start = message as Extract<ExportMessage, { type: 'start' }>;
        this.task = start.task;
        this.run = start.run;
        this.format = start.format;
        this.placed = [];
        this.unplaced = [];
        return { ready: true };
      }
      case 'batch': {
        const batch = message as Extract<ExportMessage, { type: 'batch' }>;
        const target = batch.unplaced ? this.unplaced : this.placed;
        // One push per item: a batch is never spread into arguments.
        for (const item of Array.isArray(batch.items) ? batch.items : []) target.push(item);
        return { ready: true };
      }
      case 'finish': {
        if (!this.task || !this.run) throw new Error('The export was not started.');
        const result = complete_result(this.task, this.run, this.placed, this.unplaced);
        return build_export(this.task, this.run, result, this.format);
      }
      default:
        return { ready: true };
    }
  }
}
