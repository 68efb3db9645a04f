import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, test } from 'vitest';
import type { Task, TaskRow } from '../../src/records/types';
import { clear_section } from '../../src/lib/task/clearSection';
import { laid_over, overlay_pending, TaskEditor, type EditorDependencies } from '../../src/lib/task/editor';
import { create_recovery_store, type RecoveryDraft, type RecoveryStore } from '../../src/lib/task/recoveryStore';
import { default_task_settings } from '../../src/lib/task/settings';
import { FakeHost, until } from './fakeHost';

const CHANGED = 'This task changed. Reload it before saving your edits.';
const LOCKED = 'Approved tasks are locked. Revise or replan the remaining work first.';

function part(id: string, length: string, position = 0): TaskRow {
  return { id, section: 'parts', position, data: { id, label: id, length, quantity: '1' } };
}

const editors: TaskEditor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.close();
});

interface Setup {
  task?: Partial<Task>;
  stored?: TaskRow[];
  store?: RecoveryStore;
  draft?: Partial<RecoveryDraft>;
  autosaveMs?: number;
}

async function open_editor(setup: Setup = {}) {
  const host = new FakeHost({ kind: '1d', settings: default_task_settings('1d'), ...setup.task });
  for (const row of setup.stored ?? []) host.rows.set(row.id, row);
  const store = setup.store ?? create_recovery_store(new IDBFactory());
  if (setup.draft) {
    await store.write({ taskId: host.task.id, revision: 0, rows: [], settings: null, recordedAt: '2026-03-01T10:00:00.000Z', ...setup.draft });
  }
  const deps: EditorDependencies = { request: host.request, store, autosaveMs: setup.autosaveMs ?? 60_000 };
  const editor = new TaskEditor(host.task.id, deps);
  editors.push(editor);
  editor.open();
  await until(() => editor.state.task !== null);
  return { host, store, editor };
}

const update = (before: TaskRow, length: string): { before: TaskRow; after: TaskRow } => ({
  before,
  after: { ...before, data: { ...before.data, length } },
});

describe('task editor', () => {
  test('pending changes go out as one patch: the last version of a row, deletions of unsaved rows included', async () => {
    const a = part('a', '100');
    const { host, store, editor } = await open_editor({ stored: [a] });
    expect(editor.state.saveStatus).toBe('All changes saved');
    const first = update(a, '110');
    editor.edit([first]);
    editor.edit([update(first.after, '120')]);
    const b = part('b', '50', 1);
    editor.edit([{ before: null, after: b }]);
    editor.edit([{ before: b, after: null }]);
    expect(editor.state.saveStatus).toBe('Unsaved changes');
    await editor.recovery_idle();
    expect((await store.read('task-1'))?.rows.map(([id]) => id)).toEqual(['a', 'b']);

    const generation = editor.state.generation;
    await editor.flush();
    expect(host.patches()).toEqual([
      { type: 'patch_rows', taskId: 'task-1', revision: 0, patch: { upserts: [update(first.after, '120').after], deletes: ['b'], settings: null } },
    ]);
    expect(editor.state).toMatchObject({ saveStatus: 'All changes saved', generation: generation + 1, error: '' });
    expect(editor.state.task?.revision).toBe(1);
    expect(editor.state.changes.size).toBe(0);
    expect(await store.read('task-1')).toBeNull();
  });

  test('one save in flight: edits made meanwhile stay pending and go out in the next pass of the same flush', async () => {
    const a = part('a', '100');
    const { host, editor } = await open_editor({ stored: [a] });
    editor.edit([update(a, '200')]);
    host.hold();
    const flushed = editor.flush();
    const again = editor.flush();
    await until(() => host.held.some((held) => held.request.type === 'patch_rows'));
    expect(editor.state.saveStatus).toBe('Saving…');
    editor.edit([update(a, '300'), { before: null, after: part('c', '5') }]);
    expect(host.patches()).toHaveLength(1);
    host.release();
    await flushed;
    await again;
    const sent = host.patches().map((p) => (p.patch as { upserts: TaskRow[] }).upserts.map((row) => [row.id, row.data.length]));
    expect(sent).toEqual([[['a', '200']], [['a', '300'], ['c', '5']]]);
    expect(host.rows.get('a')?.data.length).toBe('300');
    expect(editor.state.saveStatus).toBe('All changes saved');
  });

  test('undo after a save sends the earlier versions and deletes inserted rows; redo sends them again', async () => {
    const a = part('a', '100');
    const { host, editor } = await open_editor({ stored: [a] });
    const b = part('b', '7', 1);
    editor.edit([update(a, '150'), { before: null, after: b }]);
    await editor.flush();
    editor.undo();
    expect(editor.state).toMatchObject({ canUndo: false, canRedo: true });
    await editor.flush();
    expect(host.patches()[1]!.patch).toEqual({ upserts: [a], deletes: ['b'], settings: null });
    editor.redo();
    await editor.flush();
    expect(host.patches()[2]!.patch).toEqual({ upserts: [update(a, '150').after, b], deletes: [], settings: null });
    expect(host.stored().map((row) => [row.id, row.data.length])).toEqual([['a', '150'], ['b', '7']]);
  });

  test('a settings change is one undo step and is saved with the rows', async () => {
    const { host, editor } = await open_editor();
    const before = editor.state.task!.settings as Record<string, unknown>;
    editor.changeSettings({ ...before, material: 'alu' });
    editor.edit([{ before: null, after: part('p', '1') }], true, { ...before, material: 'wood' });
    expect((editor.state.task!.settings as Record<string, unknown>).material).toBe('wood');
    editor.undo();
    expect((editor.state.task!.settings as Record<string, unknown>).material).toBe('alu');
    expect(editor.state.changes.get('p')).toBeNull();
    await editor.flush();
    expect((host.task.settings as Record<string, unknown>).material).toBe('alu');
    editor.undo();
    await editor.flush();
    expect(host.task.settings).toEqual(before);
  });

  test('a failed save keeps every change, in memory and in the recovery draft; the next change retries them all', async () => {
    const a = part('a', '100');
    const { host, store, editor } = await open_editor({ stored: [a] });
    editor.edit([update(a, '101')]);
    host.refuseNextSave('Database lock unavailable');
    await expect(editor.flush()).rejects.toThrow('Database lock unavailable');
    expect(editor.state).toMatchObject({ saveStatus: 'Could not save', error: 'Error: Database lock unavailable' });
    expect((await store.read('task-1'))?.rows).toEqual([['a', update(a, '101').after]]);
    editor.edit([{ before: null, after: part('b', '3') }]);
    await editor.flush();
    expect((host.patches()[1]!.patch as { upserts: TaskRow[] }).upserts.map((row) => row.id)).toEqual(['a', 'b']);
    expect(editor.state).toMatchObject({ saveStatus: 'All changes saved', error: '' });
  });

  test('a save against an older revision is refused until the task is reloaded', async () => {
    const { host, editor } = await open_editor();
    editor.edit([{ before: null, after: part('a', '1') }]);
    host.task = { ...host.task, revision: 5 };
    await expect(editor.flush()).rejects.toThrow(CHANGED);
    await editor.refresh();
    expect(editor.state.task?.revision).toBe(5);
    await editor.flush();
    expect(host.task.revision).toBe(6);
    expect(host.rows.has('a')).toBe(true);
  });

  test('the autosave saves 600 ms after the last change', async () => {
    const { host, editor } = await open_editor({ autosaveMs: 30 });
    editor.edit([{ before: null, after: part('a', '1') }]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    editor.edit([{ before: null, after: part('b', '1') }]);
    await until(() => editor.state.saveStatus === 'All changes saved' && host.rows.size === 2);
    expect(host.patches()).toHaveLength(1);
  });
});

describe('rows saved while a view reads the stored rows', () => {
  test('a view keeps seeing its saved rows, inserts and deletions included, until it has read them back', async () => {
    const a = part('a', '100');
    const b = part('b', '200', 1);
    const { host, editor } = await open_editor({ stored: [a, b] });
    const reader = editor.rowsReader();
    // The view's read, then saves that end before it is read again.
    const readAt = editor.state.generation;
    const stale = host.stored();
    const a1234 = update(a, '1234').after;
    const c = part('c', '5', 2);
    editor.edit([{ before: a, after: a1234 }, { before: null, after: c }]);
    await editor.flush();
    editor.edit([{ before: b, after: null }]);
    await editor.flush();
    const d = part('d', '9', 3);
    editor.edit([{ before: null, after: d }]);

    const shown = overlay_pending(stale, laid_over(editor.state.saved, readAt, editor.state.changes));
    expect(shown).toEqual([a1234, c, d]);
    // A read made after those saves needs nothing of them.
    expect(laid_over(editor.state.saved, editor.state.generation, editor.state.changes)).toBe(editor.state.changes);

    reader.readAt(editor.state.generation);
    expect(editor.state.saved.size).toBe(0);
    reader.close();
  });

  test('saved rows are kept for the view that read longest ago, and for none once no view reads', async () => {
    const a = part('a', '1');
    const { editor } = await open_editor({ stored: [a] });
    const early = editor.rowsReader();
    const late = editor.rowsReader();
    editor.edit([update(a, '2')]);
    await editor.flush();
    late.readAt(editor.state.generation);
    expect([...editor.state.saved.keys()]).toEqual(['a']);
    early.close();
    expect(editor.state.saved.size).toBe(0);
    editor.edit([update(a, '3')]);
    await editor.flush();
    late.close();
    expect(editor.state.saved.size).toBe(0);
  });

  test('while reads are held only the rows pending when the hold began are kept: the views stand still and read again at its end', async () => {
    const a = part('a', '100');
    const { editor } = await open_editor({ stored: [a] });
    const reader = editor.rowsReader();
    editor.edit([update(a, '150')]);
    const release = editor.holdReads();
    const added = Array.from({ length: 50 }, (_, n) => part(`n${n}`, '1', n + 1));
    editor.edit(added.map((row) => ({ before: null, after: row })));
    await editor.flush();
    release();
    expect([...editor.state.saved.keys()]).toEqual(['a']);
    reader.close();
  });

  test('a read gives with its answer the rows saved while it was on its way, under the pending ones', async () => {
    const a = part('a', '100');
    const b = part('b', '200', 1);
    const { host, editor } = await open_editor({ stored: [a, b] });
    editor.edit([update(a, '150'), update(b, '250')]);
    let answer!: (rows: TaskRow[]) => void;
    const read = editor.readRows(() => new Promise<TaskRow[]>((resolve) => (answer = resolve)));
    const stale = host.stored();
    await editor.flush();
    editor.edit([update(update(b, '250').after, '260')]);
    answer(stale);
    const { value, pending } = await read;
    expect(overlay_pending(value, pending).map((row) => row.data.length)).toEqual(['150', '260']);
  });
});

describe('a change made of many saves', () => {
  test('undo and redo wait until it ends; its end, or its failure, is told to whoever waits', async () => {
    const a = part('a', '1');
    const { editor } = await open_editor({ stored: [a] });
    editor.edit([update(a, '2')]);
    editor.undo();
    expect(editor.state.canRedo).toBe(true);
    let finish!: () => void;
    const work = editor.runWork(
      () =>
        new Promise<void>((resolve) => {
          finish = resolve;
        }),
    );
    const waiting = editor.workDone();
    editor.redo();
    expect(editor.state.changes.get('a')).toEqual(a);
    finish();
    await work;
    await waiting;
    editor.redo();
    expect(editor.state.changes.get('a')).toEqual(update(a, '2').after);

    const failing = editor.runWork(() => Promise.reject(new Error('disk full')));
    await expect(editor.workDone()).rejects.toThrow('disk full');
    await expect(failing).rejects.toThrow('disk full');
    // Once it has ended, nothing is waited for.
    await expect(editor.workDone()).resolves.toBeUndefined();
  });
});

describe('Clear', () => {
  test('an undo while the deletion is saved waits; a refused deletion takes back only its own step', async () => {
    const a = part('a', '100');
    const b = part('b', '200', 1);
    const { host, editor } = await open_editor({ stored: [a, b] });
    const typed = update(a, '110');
    editor.edit([typed]);
    await editor.flush();

    const clearing = clear_section(editor, host.request, 'parts');
    await until(() => editor.state.changes.size === 2);
    host.hold();
    await until(() => host.held.length === 1);
    editor.undo();
    host.refuseNextSave('disk full');
    host.release();
    await expect(clearing).rejects.toThrow('disk full');
    await editor.flush();
    // The typed length, the action before the Clear, is still there, and one undo takes it back.
    expect(host.stored().map((row) => row.data.length)).toEqual(['110', '200']);
    editor.undo();
    await editor.flush();
    expect(host.stored().map((row) => row.data.length)).toEqual(['100', '200']);
  });
});

describe('a refused Clear', () => {
  const actions: [string, (editor: TaskEditor, a: TaskRow) => void][] = [
    ['the next edit', (editor, a) => editor.edit([update(a, '150')])],
    ['undo', (editor) => editor.undo()],
    ['redo', (editor) => editor.redo()],
    ['closing the banner', (editor) => editor.setError('')],
  ];
  test.each(actions)('stays shown after the save that takes it back, until %s', async (_, act) => {
    const a = part('a', '100');
    const b = part('b', '200', 1);
    const { host, editor } = await open_editor({ stored: [a, b] });
    editor.edit([update(a, '110')]);
    await editor.flush();
    host.refuseNextSave('disk full');
    await expect(clear_section(editor, host.request, 'parts')).rejects.toThrow('disk full');
    // The workspace shows the failure of the Clear as well.
    editor.setError('Error: disk full');
    await editor.flush();
    expect(host.patches()).toHaveLength(3);
    expect(host.stored().map((row) => row.id)).toEqual(['a', 'b']);
    expect(editor.state).toMatchObject({ error: 'Error: disk full', saveStatus: 'All changes saved' });

    act(editor, a);
    await editor.flush();
    expect(editor.state.error).toBe('');
  });
});

describe('locked tasks', () => {
  test('nothing is edited unless the task is a draft', async () => {
    const a = part('a', '1');
    const { host, editor } = await open_editor({ task: { status: 'approved' }, stored: [a] });
    const tick = editor.state.dirtyTick;
    editor.edit([update(a, '2')]);
    editor.changeSettings({});
    editor.undo();
    editor.redo();
    expect(editor.state).toMatchObject({ dirtyTick: tick, editable: false, canUndo: false, saveStatus: 'All changes saved' });
    expect(editor.state.changes.size).toBe(0);
    await editor.flush();
    expect(host.patches()).toEqual([]);
  });

  test('a save refused because the task was approved meanwhile stops editing and keeps the draft for later', async () => {
    const a = part('a', '1');
    const { host, store, editor } = await open_editor({ stored: [a] });
    editor.edit([update(a, '2')]);
    host.task = { ...host.task, status: 'approved' };
    await expect(editor.flush()).rejects.toThrow(LOCKED);
    expect(editor.state).toMatchObject({ editable: false, saveStatus: 'Could not save', error: `Error: ${LOCKED}` });
    // Nothing more is sent, and leaving the page (which flushes) is not held up.
    await editor.flush();
    expect(host.patches()).toHaveLength(1);
    editor.undo();
    expect(editor.state.changes.get('a')).toEqual(update(a, '2').after);
    expect((await store.read('task-1'))?.rows).toHaveLength(1);
  });
});

describe('recovery at opening', () => {
  const draftRows: RecoveryDraft['rows'] = [['r1', part('r1', '42')], ['old', null]];

  test('a draft of the current revision is applied silently and saved', async () => {
    const { host, store, editor } = await open_editor({
      task: { revision: 8 },
      draft: { revision: 8, rows: draftRows, settings: { ...default_task_settings('1d'), material: 'oak' } },
      autosaveMs: 20,
    });
    expect(editor.state).toMatchObject({ recovery: null, saveStatus: 'Recovered unsaved edits' });
    expect((editor.state.task!.settings as Record<string, unknown>).material).toBe('oak');
    await until(() => editor.state.saveStatus === 'All changes saved');
    expect(host.patches()[0]).toMatchObject({ revision: 8, patch: { upserts: [part('r1', '42')], deletes: ['old'] } });
    expect((host.task.settings as Record<string, unknown>).material).toBe('oak');
    expect(await store.read('task-1')).toBeNull();
  });

  test('a draft of revision 7 for a task at revision 8 is offered; applying saves it against revision 8', async () => {
    const { host, editor } = await open_editor({ task: { revision: 8 }, draft: { revision: 7, rows: draftRows } });
    expect(editor.state.recovery?.revision).toBe(7);
    expect(editor.state.changes.size).toBe(0);
    editor.resolveRecovery(true);
    expect(editor.state).toMatchObject({ recovery: null, saveStatus: 'Recovered unsaved edits' });
    await editor.flush();
    expect(host.patches()[0]).toMatchObject({ revision: 8, patch: { deletes: ['old'] } });
    expect(host.rows.get('r1')?.data.length).toBe('42');
  });

  test('"Keep saved version" deletes the draft', async () => {
    const { store, editor } = await open_editor({ task: { revision: 8 }, draft: { revision: 7, rows: draftRows } });
    editor.resolveRecovery(false);
    await editor.recovery_idle();
    expect(editor.state.recovery).toBeNull();
    expect(await store.read('task-1')).toBeNull();
  });

  test('a draft for a task that is no longer a draft is offered but cannot be applied', async () => {
    const { store, editor } = await open_editor({ task: { revision: 8, status: 'approved' }, draft: { revision: 8, rows: draftRows } });
    expect(editor.state.recovery?.revision).toBe(8);
    editor.resolveRecovery(true);
    expect(editor.state.recovery).not.toBeNull();
    expect(editor.state.changes.size).toBe(0);
    expect(await store.read('task-1')).not.toBeNull();
  });

  test('without a browser database no draft is read or written and no error is shown', async () => {
    const { host, editor } = await open_editor({ store: create_recovery_store(null) });
    editor.edit([{ before: null, after: part('a', '1') }]);
    await editor.flush();
    expect(editor.state.error).toBe('');
    expect(host.rows.size).toBe(1);
  });

  test('an unreadable recovery store opens the task without recovery and says so', async () => {
    const broken: RecoveryStore = {
      read: () => Promise.reject(new Error('quota exceeded')),
      write: () => Promise.reject(new Error('quota exceeded')),
    };
    const { editor } = await open_editor({ store: broken });
    expect(editor.state).toMatchObject({ error: 'Editing recovery is unavailable: Error: quota exceeded', saveStatus: 'All changes saved' });
    editor.edit([{ before: null, after: part('a', '1') }]);
    await editor.recovery_idle();
    expect(editor.state.error).toBe('Editing recovery could not be saved: Error: quota exceeded');
    await editor.flush();
    expect(editor.state.saveStatus).toBe('All changes saved');
  });
});

test('a browser database that cannot be opened fails every read and write alike, opened once', async () => {
  let opens = 0;
  const refusing = {
    open() {
      opens += 1;
      const request = { error: new DOMException('The profile is read-only.', 'InvalidStateError') } as unknown as IDBOpenDBRequest;
      setTimeout(() => (request.onerror as () => void)());
      return request;
    },
  } as unknown as IDBFactory;
  const store = create_recovery_store(refusing);
  await expect(store.read('t')).rejects.toThrow('The profile is read-only.');
  await expect(store.write({ taskId: 't', revision: 0, rows: [], settings: null, recordedAt: '' })).rejects.toThrow(
    'The profile is read-only.',
  );
  expect(opens).toBe(1);
});

describe('recovery writes', () => {
  // A store whose writes wait until the test lets them finish.
  function gated_store() {
    const inner = create_recovery_store(new IDBFactory());
    const written: RecoveryDraft[] = [];
    const gates: (() => void)[] = [];
    let gated = false;
    const store: RecoveryStore = {
      read: (taskId) => inner.read(taskId),
      async write(draft) {
        written.push(draft);
        if (gated) await new Promise<void>((open) => gates.push(open));
        await inner.write(draft);
      },
    };
    return {
      store,
      written,
      inner,
      gate: () => (gated = true),
      open: () => {
        gated = false;
        gates.splice(0).forEach((open) => open());
      },
    };
  }

  test('only the newest pending set is written, and a save waits for it', async () => {
    const gated = gated_store();
    const { host, editor } = await open_editor({ store: gated.store });
    gated.gate();
    editor.edit([{ before: null, after: part('a', '1') }]);
    await until(() => gated.written.length === 1);
    for (let i = 2; i <= 9; i += 1) editor.edit([{ before: null, after: part('a', String(i)) }]);
    const flushed = editor.flush();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(host.patches()).toHaveLength(0);
    gated.open();
    await flushed;
    // The write in progress, then one write of the newest set, then the deletion after the save.
    expect(gated.written.map((draft) => draft.rows.map(([, row]) => row?.data.length))).toEqual([['1'], ['9'], []]);
    expect(await gated.inner.read('task-1')).toBeNull();
  });

  test('"Keep saved version" is never overtaken by an older write', async () => {
    const gated = gated_store();
    const { editor } = await open_editor({
      task: { revision: 2 },
      store: gated.store,
      draft: { revision: 1, rows: [['x', part('x', '1')]] },
    });
    gated.gate();
    editor.resolveRecovery(false);
    gated.open();
    await editor.recovery_idle();
    expect(await gated.inner.read('task-1')).toBeNull();
  });

  test('a draft holds the pending changes in order against the shown revision', async () => {
    const { store, editor } = await open_editor({ task: { revision: 3 } });
    const settings = { ...default_task_settings('1d'), unit: 'cm' };
    editor.edit([{ before: null, after: part('b', '1') }, { before: null, after: part('a', '2') }], true, settings);
    await editor.recovery_idle();
    const draft = await store.read('task-1');
    expect(draft).toMatchObject({ taskId: 'task-1', revision: 3, rows: [['b', part('b', '1')], ['a', part('a', '2')]], settings });
    expect(draft?.recordedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});
