// Random sequences of edits, undo, redo, saves, refused saves, revision conflicts and
// page reloads: after every step the stored rows with the pending changes laid over
// (and the stored settings under pending ones) must equal what the user has done.
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, test } from 'vitest';
import type { TaskRow } from '../../src/records/types';
import { LaidOver, laid_over, overlay_pending, TaskEditor, type RowEdit, type StoredRowsReader } from '../../src/lib/task/editor';
import { create_recovery_store } from '../../src/lib/task/recoveryStore';
import { default_task_settings, type SettingsDocument } from '../../src/lib/task/settings';
import { FakeHost, until } from './fakeHost';

/** A small deterministic generator, so a failing seed can be replayed. */
function random(seed: number) {
  let state = seed >>> 0 || 1;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
  return { next, pick: <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)]! };
}

interface ModelEntry {
  edits: RowEdit[];
  settings?: { before: SettingsDocument; after: SettingsDocument };
}

/** What the user sees: rows by id and the settings, with the user's own undo history. */
class Model {
  rows = new Map<string, TaskRow>();
  settings: SettingsDocument;
  undo: ModelEntry[] = [];
  redo: ModelEntry[] = [];
  constructor(settings: SettingsDocument) {
    this.settings = settings;
  }
  apply(entry: ModelEntry, forward: boolean): void {
    const edits = forward ? entry.edits : [...entry.edits].reverse();
    for (const edit of edits) {
      const [before, after] = forward ? [edit.before, edit.after] : [edit.after, edit.before];
      const id = (after ?? before)!.id;
      if (after) this.rows.set(id, after);
      else this.rows.delete(id);
    }
    if (entry.settings) this.settings = forward ? entry.settings.after : entry.settings.before;
  }
}

async function open(host: FakeHost, factory: IDBFactory): Promise<TaskEditor> {
  const editor = new TaskEditor(host.task.id, { request: host.request, store: create_recovery_store(factory), autosaveMs: 3_600_000 });
  editor.open();
  await until(() => editor.state.task !== null);
  if (editor.state.recovery) editor.resolveRecovery(true);
  return editor;
}

/** A view's read of the stored rows, and the editor's generation when it was made. */
interface ViewRead {
  rows: TaskRow[];
  readAt: number;
  reader: StoredRowsReader;
}

function view_read(host: FakeHost, editor: TaskEditor, reader = editor.rowsReader()): ViewRead {
  const readAt = editor.state.generation;
  reader.readAt(readAt);
  return { rows: host.stored(), readAt, reader };
}

function check(host: FakeHost, editor: TaskEditor, model: Model, view: ViewRead, step: string): void {
  const byId = (rows: TaskRow[]) => Object.fromEntries(rows.map((row) => [row.id, row]));
  const expected = byId([...model.rows.values()]);
  expect(byId(overlay_pending(host.stored(), editor.state.changes)), step).toEqual(expected);
  // A view whose read is older than some saves shows the same, with the rows saved since laid under the pending ones.
  const { saved, changes } = editor.state;
  expect(byId(overlay_pending(view.rows, laid_over(saved, view.readAt, changes))), `${step}, view`).toEqual(expected);
  expect(byId(overlay_pending(view.rows, new Map(new LaidOver(saved, view.readAt, changes).entries()))), `${step}, grid`).toEqual(expected);
  expect(editor.state.pendingSettings ?? host.task.settings, step).toEqual(model.settings);
  expect(editor.state.task?.settings, step).toEqual(model.settings);
}

async function run_sequence(seed: number, steps: number): Promise<void> {
  const rnd = random(seed);
  const factory = new IDBFactory();
  const host = new FakeHost({ kind: '1d', settings: default_task_settings('1d') });
  const model = new Model(host.task.settings as SettingsDocument);
  let editor = await open(host, factory);
  let view = view_read(host, editor);
  let counter = 0;

  const row_edit = (): RowEdit | null => {
    const rows = [...model.rows.values()];
    const kind = rows.length === 0 ? 'insert' : rnd.pick(['insert', 'update', 'update', 'delete'] as const);
    if (kind === 'insert') {
      counter += 1;
      const id = `r${counter}`;
      return { before: null, after: { id, section: rnd.pick(['parts', 'stock'] as const), position: counter, data: { id, length: String(counter) } } };
    }
    const before = rnd.pick(rows);
    if (kind === 'delete') return { before, after: null };
    return { before, after: { ...before, data: { ...before.data, length: String(Math.floor(rnd.next() * 1000)) } } };
  };

  const user_action = () => {
    if (rnd.next() < 0.2) {
      const after = { ...model.settings, kerf: String(Math.floor(rnd.next() * 9)) };
      const entry: ModelEntry = { edits: [], settings: { before: model.settings, after } };
      editor.changeSettings(after);
      model.apply(entry, true);
      model.undo.push(entry);
      model.redo = [];
      return;
    }
    // A batch may touch one row twice; each edit starts from what the previous one left.
    const edits: RowEdit[] = [];
    const count = 1 + Math.floor(rnd.next() * 3);
    const entry: ModelEntry = { edits };
    for (let i = 0; i < count; i += 1) {
      const edit = row_edit();
      if (!edit) continue;
      edits.push(edit);
      model.apply({ edits: [edit] }, true);
    }
    const withSettings = rnd.next() < 0.1;
    if (withSettings) {
      entry.settings = { before: model.settings, after: { ...model.settings, unit: rnd.pick(['mm', 'cm']) } };
      model.settings = entry.settings.after;
    }
    editor.edit(edits, true, entry.settings?.after);
    model.undo.push(entry);
    model.redo = [];
  };

  for (let step = 0; step < steps; step += 1) {
    const op = rnd.pick(['edit', 'edit', 'edit', 'undo', 'redo', 'flush', 'edit-during-save', 'refused', 'conflict', 'reload', 'view-read'] as const);
    switch (op) {
      case 'edit':
        user_action();
        break;
      case 'undo': {
        editor.undo();
        const entry = model.undo.pop();
        if (entry) {
          model.apply(entry, false);
          model.redo.push(entry);
        }
        break;
      }
      case 'redo': {
        editor.redo();
        const entry = model.redo.pop();
        if (entry) {
          model.apply(entry, true);
          model.undo.push(entry);
        }
        break;
      }
      case 'flush':
        await editor.flush().catch(() => undefined);
        break;
      case 'edit-during-save': {
        host.hold();
        const saving = editor.flush().catch(() => undefined);
        await until(() => host.held.length > 0 || editor.state.saveStatus !== 'Saving…');
        user_action();
        host.release();
        await saving;
        break;
      }
      case 'refused':
        if (editor.state.changes.size === 0 && editor.state.pendingSettings === null) user_action();
        host.refuseNextSave('Database lock unavailable');
        expect(await editor.flush().then(() => 'saved', (failure: Error) => failure.message)).toBe('Database lock unavailable');
        expect(editor.state.saveStatus).toBe('Could not save');
        break;
      case 'conflict':
        // Another writer moved the task on: saves fail until the task is reloaded.
        host.task = { ...host.task, revision: host.task.revision + 1 };
        await editor.flush().catch(() => undefined);
        if (rnd.next() < 0.5) await editor.refresh();
        break;
      case 'reload':
        await editor.recovery_idle();
        editor.close();
        editor = await open(host, factory);
        view = view_read(host, editor);
        model.undo = [];
        model.redo = [];
        break;
      case 'view-read':
        view = view_read(host, editor, view.reader);
        break;
    }
    await editor.recovery_idle();
    check(host, editor, model, view, `seed ${seed} step ${step} (${op})`);
  }
  await editor.refresh();
  await editor.flush();
  check(host, editor, model, view, `seed ${seed} final`);
  expect(editor.state.changes.size).toBe(0);
  editor.close();
}

describe('task editor against a reference model', () => {
  test('random sequences of edits, undo, redo, saves, refusals, conflicts and reloads', async () => {
    for (let seed = 1; seed <= 40; seed += 1) await run_sequence(seed, 60);
  }, 120_000);
});
