import { describe, expect, test } from 'vitest';
import { read_sheet_lists } from '../../src/lib/import/sheetLists';
import { sheet_sample_csv } from '../../src/lib/import/samples';
import { write_xlsx } from '../../src/lib/xlsx/xlsxWriter';

const utf8 = new TextEncoder();
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function read_text(text: string, unit = 'mm', role: 'part' | 'stock' = 'part', name = 'list.csv') {
  return read_sheet_lists(name, utf8.encode(text), unit, role);
}

describe('sheet-task lists', () => {
  test('the sample reads into full part and stock rows', () => {
    const result = read_text(sheet_sample_csv().text);
    expect(result.warnings).toEqual([]);
    expect(result.parts.map(({ id, ...data }) => (expect(id).toMatch(UUID), data))).toEqual([
      {
        name: 'Panel A', shape: 'rectangle', width: 600, height: 420, diameter: 0, quantity: 6, materialCode: 'Mild steel',
        grade: 'S275', thickness: 10, rotationRule: 'right_angles', grainAxis: 'none', priority: 1,
        sourceFileName: 'list.csv', sourceFormat: 'csv',
      },
      expect.objectContaining({ name: 'Gusset plate', quantity: 12, rotationRule: 'any', priority: 2 }),
    ]);
    expect(result.stock.map(({ id: _, ...data }) => data)).toEqual([
      {
        name: '3000 x 1500 plate', width: 3000, height: 1500, quantity: 2, materialCode: 'Mild steel', grade: 'S275',
        thickness: 10, cost: 120, grainAxis: 'none', isRemnant: false, sourceFileName: 'list.csv', sourceFormat: 'csv',
      },
      expect.objectContaining({ name: '1200 x 800 remnant', quantity: 1, cost: null, isRemnant: true }),
    ]);
  });

  test('words are compared without case, blanks or underscores', () => {
    const result = read_text(
      'Kind;Label;W;H;Rotation rule;Grain direction;Reusable remnant;Prio;Qty\n' +
        'Pieces;;10;10;No rotation;Along width;;-3.7;\n' +
        ';;10;10;Any angle;HEIGHT;;2.9;\n' +
        'Remnants;;10;10;;x;Yes;;\n' +
        'Plates;;10;10;;along_height;reusable;;',
    );
    expect(result.warnings).toEqual([]);
    expect(result.parts.map((p) => [p.name, p.rotationRule, p.grainAxis, p.priority, p.quantity])).toEqual([
      ['Part 1', 'fixed', 'x', 0, 1],
      ['Part 2', 'any', 'y', 2, 1],
    ]);
    expect(result.stock.map((s) => [s.name, s.grainAxis, s.isRemnant, s.quantity])).toEqual([
      ['Stock 3', 'x', true, null],
      ['Stock 4', 'y', true, null],
    ]);
  });

  test('each bad row is skipped with every one of its warnings', () => {
    const result = read_text(
      'type,name,width,height,unit,thickness,quantity,cost\n' +
        'bolt,A,0,x,furlong,-1,0,-2\n' +
        'stock,B,1,1,,,,abc\n' +
        'part,C,1,1,,,,abc',
    );
    expect(result.warnings).toEqual([
      'Line 2: type must be part or stock.',
      'Line 2: unit must be mm, cm, meter, inch or feet.',
      'Line 2: width must be a positive number.',
      'Line 2: height must be a positive number.',
      'Line 2: thickness must be zero or greater.',
      'Line 2: quantity must be a positive whole number.',
      'Line 3: cost must be zero or greater.',
    ]);
    expect(result.parts.map((p) => p.name)).toEqual(['C']);
  });

  test('units convert to the task unit, rounded to six decimals', () => {
    const result = read_text('name,width,height,thickness,unit\nA,1,3,0.1,inch\nB,1000,1,,mm\nC,7,7,,Feet', 'meter');
    expect(result.parts.map((p) => [p.width, p.height, p.thickness])).toEqual([
      [0.0254, 0.0762, 0.00254],
      [1, 0.001, null],
      [2.1336, 2.1336, null],
    ]);
  });

  test('workbook sheets name their rows in warnings and roles; ids never repeat', () => {
    const bytes = write_xlsx([
      { name: 'Cut parts', headers: ['Name', 'Width', 'Height'], rows: [['P', 10, 20], ['Q', 'wide', 20]] },
      { name: 'Remnant plates', headers: ['Name', 'Width', 'Height'], rows: [['S', 100, 200]] },
      { name: 'Notes', headers: ['Name', 'Width'], rows: [['x', 1]] },
      { name: 'Empty', headers: ['Name', 'Width', 'Height'], rows: [] },
    ]);
    const result = read_sheet_lists('book.xlsx', bytes, 'mm', 'stock');
    expect(result.warnings).toEqual([
      'Cut parts row 3: width must be a positive number.',
      'book.xlsx Notes is missing a height column.',
      'book.xlsx Empty has no importable rows.',
    ]);
    expect(result.parts.map((p) => [p.name, p.sourceFormat])).toEqual([['P', 'xlsx']]);
    expect(result.stock.map((s) => s.name)).toEqual(['S']);
    const ids = new Set([...result.parts, ...result.stock].map((row) => row.id));
    expect(ids.size).toBe(2);
  });

  test.each([
    ['drawing.pdf', 'x', ['drawing.pdf is not a supported CSV, TSV, TXT, or XLSX file.']],
    ['list.csv', '', ['list.csv has no importable rows.']],
    ['list.tsv', 'name\twidth\theight\n', ['list.tsv has no importable rows.']],
    // Blanks do not separate fields here: the one column has none of the names.
    ['list.txt', 'name width height\nA 1 1', ['name', 'width', 'height'].map((c) => `list.txt is missing a ${c} column.`)],
  ])('%s gives %j', (name, text, warnings) => {
    expect(read_text(text, 'mm', 'part', name).warnings).toEqual(warnings);
  });

  test('a workbook without any rows reports that nothing was found', () => {
    const empty = write_xlsx([{ name: 'Blank', headers: [], rows: [] }]);
    expect(read_sheet_lists('blank.xlsx', empty, 'mm', 'part').warnings).toEqual(['No spreadsheet rows were found to import.']);
  });
});
