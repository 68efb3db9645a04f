import { describe, expect, test } from 'vitest';
import { read_linear_list, sheet_name_role } from '../../src/lib/import/linearList';
import { normalize_length_columns } from '../../src/lib/import/lengthColumns';
import { run_import, summary } from '../helpers/importing';

const NO_UNIT = { sourceLengthUnit: '', sourceLengthUnitIssue: 'No units declared.' };
const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}';

describe('linear lists', () => {
  test('a mixed list gives per-kind ids, default labels and positions across both sections', () => {
    const answer = run_import({
      name: 'mixed.csv',
      content: 'Type,Label,Length,Qty,Cost,Priority,Material,Left angle,Section\n' +
        'stock,,6000,,75,,Steel,,stock\ncut,,1250,4,,1,Steel,45,IPE 100\nStock,Bar B,12000,2,,,,,',
    });
    if (!('rows' in answer)) throw new Error(JSON.stringify(answer));
    const [first, second, third] = answer.rows;
    expect(first!.id).toMatch(new RegExp(`^${UUID}-stock-1$`));
    expect(second!.id).toBe(first!.id.replace('-stock-1', '-cut-1'));
    expect(third!.id).toBe(first!.id.replace('-stock-1', '-stock-2'));
    expect(summary(answer).rows).toEqual([
      { section: 'stock', position: 0, label: 'Stock 1', length: '6000', quantity: '', cost: '75', material: 'Steel', leftAngleDeg: '', ...NO_UNIT },
      { section: 'parts', position: 1, label: 'Cut 1', length: '1250', quantity: '4', priority: '1', material: 'Steel', profile: 'IPE 100', leftAngleDeg: '45', ...NO_UNIT },
      { section: 'stock', position: 2, label: 'Bar B', length: '12000', quantity: '2', cost: '', material: '', profile: '', leftAngleDeg: '', ...NO_UNIT },
    ]);
  });

  test('every error of a list fails the request, joined by line feeds', () => {
    const answer = run_import({
      name: 'cuts.csv',
      content: 'Type,Label,Length,Qty,Priority\ncut,A,0,1,\nbar,B,10,1,\ncut,C,10,x,0',
    });
    expect(answer).toEqual({
      error: 'Error: Line 2: length must be positive.\nLine 3: type must be stock or cut.\n' +
        'Line 4: quantity "x" is not a number.\nLine 4: priority must be a positive whole number.',
    });
  });

  // A number cell that does not read as a number says so; one that reads breaks its own rule.
  test.for([
    ['Label;Length;Qty\nFrame;1250,5;4', 'parts', 'Line 2: length "1250,5" is not a number.'],
    ['Label;Length;Qty\nFrame;0;4', 'parts', 'Line 2: length must be positive.'],
    ['Label,Length,Qty\nFrame,-3,4', 'parts', 'Line 2: length must be positive.'],
    ['Label,Length,Qty\nFrame,1e400,4', 'parts', 'Line 2: length must be positive.'],
    ['Label,Length,Qty\nFrame,,4', 'parts', 'Line 2: length must be positive.'],
    ['Label;Length;Qty\nFrame;1250;4,0', 'parts', 'Line 2: quantity "4,0" is not a number.'],
    ['Label,Length,Qty\nFrame,1250,2.5', 'parts', 'Line 2: quantity must be a positive whole number.'],
    ['Label,Length,Qty,Priority\nFrame,1250,2,high', 'parts', 'Line 2: priority "high" is not a number.'],
    ['Label;Length;Qty;Cost\nBar;6000;;12,50', 'stock', 'Line 2: cost "12,50" is not a number.'],
    ['Label,Length,Qty,Cost\nBar,6000,,-1', 'stock', 'Line 2: cost must be zero or greater.'],
    [`Label,Length,Qty\nFrame,${'9'.repeat(30)}mm${'9'.repeat(30)},4`, 'parts', `Line 2: length "${'9'.repeat(30)}mm${'9'.repeat(8)}…" is not a number.`],
  ] as const)('%j as %s: %s', ([content, section, error]) => {
    expect(run_import({ name: 'list.csv', content, section })).toEqual({ error: `Error: ${error}` });
  });

  test('a list of many bad rows names the first 20 errors and counts the other rows', () => {
    const rows = Array.from({ length: 100_000 }, (_, i) => (i === 19 ? `P${i},0,x` : `P${i},0,1`));
    const answer = run_import({ name: 'bad.csv', content: `Label,Length,Qty\n${rows.join('\n')}`, section: 'parts' });
    const lines = ('error' in answer ? answer.error : '').split('\n');
    expect(lines).toHaveLength(21);
    expect(lines[0]).toBe('Error: Line 2: length must be positive.');
    // Line 21 has two errors: the first is the 20th shown, the second is not, and the row is not counted again.
    expect(lines[19]).toBe('Line 21: length must be positive.');
    expect(lines[20]).toBe('… and 99980 more rows with errors.');
  });

  test('importing both kinds refuses a mixed list with a bad stock row instead of dropping its stock', () => {
    const content = 'Type,Label,Length,Qty,Cost\nstock,Bar,6000,,-5\ncut,Frame,1250,4,';
    expect(run_import({ name: 'm.csv', content })).toEqual({ error: 'Error: Line 2: cost must be zero or greater.' });
    expect(summary(run_import({ name: 'm.csv', content, section: 'parts' })).rows).toMatchObject([{ label: 'Frame' }]);
  });

  test.each([
    ['stock', 'Type,Label,Length,Qty\ncut,A,10,1', 'Error: No stock rows were found in the import.'],
    ['parts', 'Type,Label,Length,Qty\nstock,A,10,1', 'Error: No cut rows were found in the import.'],
    ['both', 'Label,Length,Qty\n', 'Error: The table must include at least one data row.'],
    ['both', 'Length,Qty\n10,1', 'Error: CSV is missing a label column.'],
    ['both', 'Name\nA', 'Error: CSV is missing a length column.\nCSV is missing a quantity column.'],
  ] as const)('section %s: %j fails with %j', (section, content, error) => {
    expect(run_import({ name: 'l.csv', content, section })).toEqual({ error });
  });

  test('without a header the fourth column is the priority of cuts and the cost of stock', () => {
    expect(summary(run_import({ name: 'c.csv', content: 'A,100,2,3', section: 'parts' })).rows).toEqual([
      { section: 'parts', position: 0, label: 'A', length: '100', quantity: '2', priority: '3' },
    ]);
    expect(summary(run_import({ name: 's.csv', content: 'A,100,,40', section: 'stock' })).rows).toEqual([
      { section: 'stock', position: 0, label: 'A', length: '100', quantity: '', cost: '40' },
    ]);
    expect(run_import({ name: 'c.csv', content: 'Bracket,450,2,x\nA,0,1', section: 'parts' })).toEqual({
      error: 'Error: Line 1: priority "x" is not a number.\nLine 2: length must be positive.',
    });
  });

  test('read_linear_list reads one text with a fresh list id each time', () => {
    const first = read_linear_list('Label,Length,Qty\nA,1,1', 'parts', null);
    const second = read_linear_list('Label,Length,Qty\nA,1,1', 'parts', null);
    expect(first.rows[0]!.id).toMatch(new RegExp(`^${UUID}-1$`));
    expect(first.rows[0]!.id).not.toBe(second.rows[0]!.id);
  });

  test('normalize_length_columns rewrites a headed list and leaves other text alone', () => {
    expect(normalize_length_columns('Label,Size_ft,Units,Qty,source_length_unit\nA,"2,5",FEET,1,mm')).toBe(
      '"label","length","units","qty","source_length_unit","source_length_unit_issue"\n"A","2,5","FEET","1","feet",""',
    );
    expect(normalize_length_columns('Label,Qty\nA,1')).toBe('Label,Qty\nA,1');
    expect(normalize_length_columns('A,100,1')).toBe('A,100,1');
  });
});

describe('linear workbooks', () => {
  test('sheets are routed by their names when the list has no type column', () => {
    const answer = run_import({
      name: 'lists.xlsx',
      content: [
        { name: 'Stock bars', headers: ['Label', 'Length'], rows: [['Bar', 6000]] },
        { name: 'Cut list', headers: ['Label', 'Length', 'Qty'], rows: [['Frame', 1250, 4]] },
        { name: 'Sheet1', headers: ['Label', 'Length', 'Qty'], rows: [['Rail', 980, 2]] },
      ],
    });
    expect(summary(answer).rows).toMatchObject([
      { section: 'stock', position: 0, label: 'Bar' },
      { section: 'parts', position: 1, label: 'Frame' },
      { section: 'parts', position: 2, label: 'Rail' },
    ]);
  });

  test('a cell with a line break stays in its row, and a header-less first row keeps its text', () => {
    const answer = run_import({
      name: 'cuts.xlsx',
      section: 'parts',
      content: [{ name: 'Data', headers: ['Bracket A', '450.5', '2'], rows: [['Two\nlines, "quoted"', 300, 1]] }],
    });
    expect(summary(answer).rows).toEqual([
      { section: 'parts', position: 0, label: 'Bracket A', length: '450.5', quantity: '2', priority: '' },
      { section: 'parts', position: 1, label: 'Two\nlines, "quoted"', length: '300', quantity: '1', priority: '' },
    ]);
  });

  test('the first sheet with errors fails the whole workbook', () => {
    const answer = run_import({
      name: 'lists.xlsx',
      section: 'parts',
      content: [
        { name: 'Good', headers: ['Label', 'Length', 'Qty'], rows: [['A', 1, 1]] },
        { name: 'Bad', headers: ['Label', 'Length', 'Qty'], rows: [['B', -1, 1], ['C', 1, 0]] },
      ],
    });
    expect(answer).toEqual({
      error: 'Error: Line 2: length must be positive.\nLine 3: quantity must be a positive whole number.',
    });
  });

  test.each([
    ['Stock', 'stock'],
    ['raw-inventory list', 'stock'],
    ['Bars 2024', 'stock'],
    ['Cutlist', 'parts'],
    ['Parts (site B)', 'parts'],
    ['Sheet1', null],
    ['sheet_12', null],
    ['Sheet', null],
    ['Stockholm', null],
    ['', null],
  ])('sheet name %j gives the role %s', (name, role) => {
    expect(sheet_name_role(name)).toBe(role);
  });
});
