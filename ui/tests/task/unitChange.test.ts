import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, test } from 'vitest';
import type { Task, TaskRow } from '../../src/records/types';
import { TaskEditor } from '../../src/lib/task/editor';
import { EXAMPLE_NEEDS_EMPTY_TASK, load_example } from '../../src/lib/task/loadExample';
import { create_recovery_store } from '../../src/lib/task/recoveryStore';
import { default_task_settings } from '../../src/lib/task/settings';
import { change_unit, convert_row, convert_settings } from '../../src/lib/task/unitChange';
import { FakeHost, until } from './fakeHost';

const editors: TaskEditor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.close();
});

async function open_editor(task: Partial<Task> & Pick<Task, 'kind' | 'settings'>, rows: TaskRow[]) {
  const host = new FakeHost(task);
  for (const row of rows) host.rows.set(row.id, row);
  const editor = new TaskEditor(host.task.id, { request: host.request, store: create_recovery_store(new IDBFactory()), autosaveMs: 60_000 });
  editors.push(editor);
  editor.open();
  await until(() => editor.state.task !== null);
  return { host, editor };
}

const linearRow = (id: string, data: Record<string, unknown>): TaskRow => ({ id, section: 'parts', position: 0, data: { id, ...data } });

describe('converting lengths to another unit', () => {
  test.each([
    // Rows are rounded to nine decimals; values that are no numbers stay exactly as they are.
    ['1d', { length: '1000', profileWidth: '40', label: '12' }, 'mm', 'inch', { length: '39.37007874', profileWidth: '1.57480315', label: '12' }],
    ['1d', { length: '', profileWidth: 'wide', quantity: '3' }, 'mm', 'inch', { length: '', profileWidth: 'wide', quantity: '3' }],
    ['1d', { length: '3' }, 'mm', 'cm', { length: '0.3' }],
    ['1d', { length: ' 1e3 ' }, 'meter', 'mm', { length: '1000000' }],
    ['2d', { width: 250, height: '125', diameter: 0, thickness: null, quantity: 4 }, 'cm', 'mm', { width: 2500, height: 1250, diameter: 0, thickness: null, quantity: 4 }],
    ['2d', { width: '', height: 'x', thickness: 0.8 }, 'cm', 'mm', { width: '', height: 'x', thickness: 8 }],
  ] as const)('%s row %j from %s to %s', (kind, data, from, to, expected) => {
    const row = linearRow('r', data);
    expect(convert_row(kind, row, from, to).data).toEqual({ id: 'r', ...expected });
  });

  test('options are converted unrounded; options that are missing or no numbers stay as they are', () => {
    const linear = default_task_settings('1d');
    const { reusableOffcutThreshold: _dropped, ...options } = { ...linear.options, trimEnd: 'n/a' };
    const converted = convert_settings('1d', { ...linear, options }, 'inch');
    expect(converted).toMatchObject({
      unit: 'inch',
      options: { kerf: '0.11811023622047245', trimStart: '0', trimEnd: 'n/a', goal: 'minimize_waste', timeLimitMs: 3000 },
    });
    expect(converted.options).not.toHaveProperty('reusableOffcutThreshold');
    expect(JSON.stringify(converted)).not.toMatch(/NaN|null/);

    const sheet = convert_settings('2d', { ...default_task_settings('2d'), unit: 'cm', options: { partGap: 0.3, edgeMargin: '' } }, 'mm');
    expect(sheet).toMatchObject({ unit: 'mm', options: { partGap: 3, edgeMargin: '' } });
  });
});

describe('changing the unit of a task', () => {
  test('every row and the options change in one saved edit that one undo takes back', async () => {
    const outline = { outer: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 0, y: 10 }], holes: [] };
    const rows = [
      linearRow('a', { length: '1000', label: 'Rail' }),
      linearRow('b', { length: '', label: 'Empty' }),
      { ...linearRow('s', { length: '6000', sourceGeometryMm: outline }), section: 'stock' as const, position: 1 },
    ];
    const { host, editor } = await open_editor({ kind: '1d', settings: default_task_settings('1d') }, rows);
    // A change typed before the switch is converted in its pending form, not lost.
    editor.edit([{ before: rows[1]!, after: linearRow('b', { length: '254', label: 'Empty' }) }]);

    await change_unit(editor, host.request, 'inch');
    expect(host.stored().map((row) => row.data.length)).toEqual(['39.37007874', '10', '236.220472441']);
    expect(host.rows.get('s')?.data.sourceGeometryMm).toEqual(outline);
    expect(host.task.settings).toMatchObject({ unit: 'inch', options: { kerf: '0.11811023622047245', reusableOffcutThreshold: String(500 / 25.4) } });
    expect(editor.state.saveStatus).toBe('All changes saved');

    editor.undo();
    await editor.flush();
    expect(host.stored().map((row) => row.data.length)).toEqual(['1000', '254', '6000']);
    expect(host.task.settings).toEqual(default_task_settings('1d'));
    editor.undo();
    await editor.flush();
    expect(host.rows.get('b')?.data.length).toBe('');
  });

  test('a failed final save leaves the converted rows and settings pending', async () => {
    const rows = [linearRow('a', { length: '10' })];
    const { host, editor } = await open_editor({ kind: '1d', settings: default_task_settings('1d') }, rows);
    host.refuseNextSave('Database lock unavailable');
    await expect(change_unit(editor, host.request, 'cm')).rejects.toThrow('Database lock unavailable');
    expect(editor.state.changes.get('a')?.data.length).toBe('1');
    expect(editor.state.pendingSettings?.unit).toBe('cm');
    await editor.flush();
    expect(host.task.settings).toMatchObject({ unit: 'cm' });
  });
});

describe('Load example', () => {
  test('fills an empty task and saves it; a task with rows is refused untouched', async () => {
    const { host, editor } = await open_editor({ kind: '2d', settings: default_task_settings('2d') }, []);
    await load_example(editor, host.request);
    expect(host.stored().map((row) => `${row.section} ${row.position} ${row.data.name}`).sort()).toEqual([
      'parts 0 Part 1',
      'parts 1 Part 2',
      'parts 2 Part 3',
      'stock 0 2500 × 1250 sheet',
    ]);
    expect(editor.state.saveStatus).toBe('All changes saved');
    const revision = host.task.revision;
    await expect(load_example(editor, host.request)).rejects.toThrow(EXAMPLE_NEEDS_EMPTY_TASK);
    expect(host.task.revision).toBe(revision);
    expect(editor.state.changes.size).toBe(0);
  });
});
