import { describe, expect, test } from 'vitest';
import type { Lot, Task, TaskRow } from '../../src/records/types';
import { task_input_document } from '../../src/lib/task/inputDocument';
import { material_caption_of, material_spec_key, material_spec_of } from '../../src/lib/task/materialSpec';
import { example_rows, new_task_row, stock_row_from_lot } from '../../src/lib/task/rows';
import { default_task_settings } from '../../src/lib/task/settings';
import { convert_length } from '../../src/lib/units';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function task(kind: '1d' | '2d', settings: Record<string, unknown> = {}): Task {
  return {
    id: 't1',
    jobId: 'j1',
    name: 'Frames',
    kind,
    revision: 0,
    settings: { ...default_task_settings(kind), ...settings },
    status: 'draft',
    sourceTaskId: null,
  };
}

function lot(fields: Partial<Lot>): Lot {
  return {
    id: 'lot-1',
    name: 'Bar 6 m',
    kind: '1d',
    material: 'Steel',
    grade: 'S355',
    profile: 'RHS 40',
    thickness: null,
    length: 6000,
    width: null,
    quantity: 3,
    reserved: 5,
    cost: null,
    location: 'Rack A',
    geometry: null,
    isRemnant: false,
    source: null,
    ...fields,
  };
}

describe('task settings', () => {
  test('a new task of each kind gets its keys in order with their defaults', () => {
    const linear = default_task_settings('1d');
    expect(Object.keys(linear)).toEqual(['material', 'unit', 'grade', 'profile', 'miterCuts', 'job', 'options']);
    expect(Object.keys(linear.job)).toEqual([
      'jobNumber', 'jobName', 'customer', 'revision', 'preparedBy', 'materialGrade', 'profile', 'notes',
    ]);
    expect(linear.options).toEqual({
      kerf: '3',
      trimStart: '0',
      trimEnd: '0',
      goal: 'minimize_waste',
      allowMixedStockLengths: true,
      scrapStrategy: 'material_only',
      reuseOffcuts: false,
      reusableOffcutThreshold: '500',
      solverMode: 'optimal',
      timeLimitMs: 3000,
    });
    expect(Object.keys(linear.options)[7]).toBe('reusableOffcutThreshold');

    const sheet = default_task_settings('2d');
    expect(JSON.stringify(sheet)).toBe(
      '{"schemaVersion":1,"jobName":"New nesting task","unit":"mm","grade":"","profile":"","options":' +
        '{"partGap":3,"edgeMargin":5,"quality":"balanced","objective":"fewest_sheets","rotationPolicy":"part_settings",' +
        '"timeLimitMs":300000,"preferRemnants":false}}',
    );

    // The job page edits the document it gets; the next task must not see that.
    linear.job.jobName = 'Changed';
    linear.options.kerf = '9';
    expect(default_task_settings('1d').job.jobName).toBe('');
    expect(default_task_settings('1d').options.kerf).toBe('3');
  });
});

describe('convert_length', () => {
  test.each([
    [1, 'feet', 'mm', 304.8],
    [1000, 'mm', 'inch', 39.370079],
    [3, 'mm', 'cm', 0.3],
    // The machine epsilon lifts a half that the product lands just below.
    [0.00000205, 'cm', 'mm', 0.000021],
    // Equal units and values that are not numbers come back as they are, unrounded.
    [1.23456789, 'inch', 'inch', 1.23456789],
    [Number.NaN, 'mm', 'inch', Number.NaN],
    [Number.POSITIVE_INFINITY, 'mm', 'inch', Number.POSITIVE_INFINITY],
    // An unknown unit counts as millimetres.
    [5, 'furlong', 'cm', 0.5],
  ])('%s %s in %s is %s', (value, from, to, expected) => {
    expect(convert_length(value, from, to)).toBe(expected);
  });
});

describe('rows the page makes', () => {
  test('new rows of each kind and section', () => {
    const plain = new_task_row(task('1d'), 'parts', 12);
    expect(plain.id).toMatch(UUID);
    expect(plain).toEqual({
      id: plain.id,
      section: 'parts',
      position: 12,
      data: { id: plain.id, label: 'Part 13', length: '', quantity: '1', priority: '' },
    });
    const mitred = new_task_row(task('1d', { miterCuts: true }), 'parts', 0).data;
    expect(mitred).toMatchObject({ leftAngleDeg: '0', rightAngleDeg: '0', profileWidth: '' });
    expect(Object.keys(new_task_row(task('1d'), 'stock', 1).data)).toEqual(['id', 'label', 'length', 'quantity', 'cost']);
    expect(new_task_row(task('1d'), 'stock', 1).data.label).toBe('Stock 2');

    const sheetPart = new_task_row(task('2d'), 'parts', 0);
    expect(sheetPart.data).toEqual({
      id: sheetPart.id,
      name: 'Part 1',
      shape: 'rectangle',
      width: 0,
      height: 0,
      diameter: 0,
      quantity: 1,
      materialCode: 'Steel',
      grade: '',
      thickness: null,
      rotationRule: 'right_angles',
      grainAxis: 'none',
      priority: 0,
    });
    const sheetStock = new_task_row(task('2d'), 'stock', 2).data;
    expect(sheetStock).toMatchObject({ name: 'Sheet 3', quantity: null, cost: null, thickness: null, isRemnant: false });
    expect(new_task_row(task('2d'), 'stock', 0).id).not.toBe(new_task_row(task('2d'), 'stock', 0).id);
  });

  test('a linear stock row from a lot: free units never below 0, lengths in the task unit', () => {
    const row = stock_row_from_lot(task('1d', { unit: 'inch' }), lot({ length: 254 }), 4);
    expect(row).toMatchObject({ section: 'stock', position: 4 });
    expect(row.data).toEqual({
      id: row.id,
      label: 'Bar 6 m',
      length: '10',
      quantity: '0',
      cost: '',
      inventoryLotId: 'lot-1',
      material: 'Steel',
      grade: 'S355',
      profile: 'RHS 40',
    });
    expect(stock_row_from_lot(task('1d'), lot({ quantity: 8, reserved: 2, cost: 12.5 }), 0).data).toMatchObject({
      quantity: '6',
      cost: '12.5',
      length: '6000',
    });
  });

  test('a sheet stock row from a lot keeps its outline in millimetres', () => {
    const outline = { outer: [{ x: 0, y: 0 }, { x: 2000, y: 0 }, { x: 0, y: 1000 }], holes: [] };
    const row = stock_row_from_lot(
      task('2d', { unit: 'cm' }),
      lot({ kind: '2d', length: 2000, width: 1000, thickness: 8, cost: 40, quantity: 2, reserved: 3, geometry: outline, isRemnant: true }),
      0,
    );
    expect(row.data).toEqual({
      id: row.id,
      name: 'Bar 6 m',
      width: 200,
      height: 100,
      quantity: -1,
      materialCode: 'Steel',
      grade: 'S355',
      thickness: 0.8,
      cost: 40,
      grainAxis: 'none',
      isRemnant: true,
      voidsConfirmed: true,
      inventoryLotId: 'lot-1',
      geometryMm: outline,
    });
    const plain = stock_row_from_lot(task('2d'), lot({ kind: '2d', width: null, thickness: null }), 0).data;
    expect(plain).toMatchObject({ height: 0, thickness: null, cost: null });
    expect(plain).not.toHaveProperty('geometryMm');
  });

  test('example rows of each kind', () => {
    const linear = example_rows(task('1d', { unit: 'feet' }));
    expect(linear.map((row) => [row.section, row.position, row.data.label, row.data.length, row.data.quantity])).toEqual([
      ['stock', 0, '6 m steel stock', '6000', '12'],
      ['parts', 0, 'Frame', '1250', '4'],
      ['parts', 1, 'Rail', '980', '6'],
      ['parts', 2, 'Brace', '760', '5'],
      ['parts', 3, 'Support', '430', '8'],
    ]);
    const sheet = example_rows(task('2d'));
    expect(sheet.map((row) => [row.section, row.position, row.data.name, row.data.width, row.data.height, row.data.quantity])).toEqual([
      ['stock', 0, '2500 × 1250 sheet', 2500, 1250, 5],
      ['parts', 0, 'Part 1', 600, 400, 4],
      ['parts', 1, 'Part 2', 450, 300, 6],
      ['parts', 2, 'Part 3', 300, 200, 8],
    ]);
  });
});

describe('task_input_document', () => {
  const row = (id: string, section: 'parts' | 'stock', data: Record<string, unknown>): TaskRow => ({
    id,
    section,
    position: 0,
    data: { id: 'stale', ...data },
  });

  test('sheet cells typed as text become numbers; emptied optional cells become null', () => {
    const document = task_input_document({
      task: task('2d'),
      rows: [
        row('p1', 'parts', { width: '', height: ' 12.5 ', diameter: '', quantity: '', priority: '', cost: '', thickness: '', name: '' }),
        row('s1', 'stock', { width: '2500', height: 'abc', quantity: '', cost: '', thickness: '' }),
        row('s2', 'stock', { quantity: 4, cost: null, thickness: 6 }),
      ],
    });
    expect(document.parts).toEqual([
      { id: 'p1', width: 0, height: 12.5, diameter: 0, quantity: 0, priority: 0, cost: null, thickness: null, name: '' },
    ]);
    expect(document.sheets).toEqual([
      { id: 's1', width: 2500, height: Number.NaN, quantity: null, cost: null, thickness: null },
      { id: 's2', quantity: 4, cost: null, thickness: 6 },
    ]);
    expect(document).toMatchObject({ schemaVersion: 1, jobName: 'New nesting task', unit: 'mm' });
  });

  test('linear rows stay text and go to cuts and stock in snapshot order', () => {
    const document = task_input_document({
      task: task('1d'),
      rows: [row('a', 'stock', { length: '' }), row('b', 'parts', { length: '10' }), row('c', 'parts', { quantity: '' })],
    });
    expect(document.cuts).toEqual([
      { id: 'b', length: '10' },
      { id: 'c', quantity: '' },
    ]);
    expect(document.stock).toEqual([{ id: 'a', length: '' }]);
    expect(document.options).toEqual(default_task_settings('1d').options);
  });
});

describe('material specification of a linear row', () => {
  const defaults = { material: 'Steel', grade: 'S275', profile: 'RHS 40' };

  test.each([
    [{}, { material: 'Steel', grade: 'S275', profile: 'RHS 40' }],
    [{ grade: null, profile: '  IPE 200 ' }, { material: 'Steel', grade: 'S275', profile: 'IPE 200' }],
    // An empty text means unspecified, not "inherit".
    [{ grade: '', material: ' Alu ' }, { material: 'Alu', grade: '', profile: 'RHS 40' }],
    [{ grade: 275 }, { material: 'Steel', grade: '275', profile: 'RHS 40' }],
  ])('%j', (data, expected) => {
    expect(material_spec_of(data, defaults)).toEqual(expected);
  });

  test('missing defaults read as unspecified; keys ignore case and surrounding blanks', () => {
    expect(material_spec_of({}, {})).toEqual({ material: '', grade: '', profile: '' });
    expect(material_spec_key(material_spec_of({ material: 'Steel ', grade: 'S275', profile: '' }, {}))).toBe(
      material_spec_key(material_spec_of({ material: 'steel', grade: 's275', profile: '' }, {})),
    );
  });

  test('the caption of an item', () => {
    expect(material_caption_of({ materialSpec: { material: 'Steel', grade: '', profile: 'RHS' } })).toBe(
      'Steel / Unspecified grade / RHS',
    );
    expect(material_caption_of({ materialSpec: ['Alu', '6061', ''] })).toBe('Alu / 6061 / Unspecified profile');
    expect(material_caption_of({})).toBe('');
    expect(material_caption_of({ materialSpec: { material: 'Steel' } })).toBe('');
  });
});
