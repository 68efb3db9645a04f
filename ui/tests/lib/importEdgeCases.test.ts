import { expect, test } from 'vitest';
import { run_import, summary, type ImportCase } from '../helpers/importing';

const NO_UNIT = { sourceLengthUnit: '', sourceLengthUnitIssue: 'No units declared.' };

const CASES: [title: string, file: ImportCase, expected: object][] = [
  [
    "'Bracket,450,2' as the first line is data, line 1",
    { name: 'cuts.csv', content: 'Bracket,450,2\nPlate,300,1' },
    { rows: [
      { section: 'parts', position: 0, label: 'Bracket', length: '450', quantity: '2', priority: '' },
      { section: 'parts', position: 1, label: 'Plate', length: '300', quantity: '1', priority: '' },
    ] },
  ],
  [
    'a semicolon file with decimal points is read with the semicolon',
    { name: 'cuts.txt', content: 'Frame;1250.5;4' },
    { rows: [{ label: 'Frame', length: '1250.5', quantity: '4' }] },
  ],
  [
    'a line of blanks only falls back to whitespace fields',
    { name: 'cuts.txt', content: 'Frame 1250 4\nRail   980  6' },
    { rows: [{ label: 'Frame', length: '1250', quantity: '4' }, { label: 'Rail', length: '980', quantity: '6' }] },
  ],
  [
    "'Length (mm)' becomes the length column with source unit mm",
    { name: 'cuts.csv', content: 'Label,Length (mm),Qty\nA,100,1' },
    { rows: [{ label: 'A', length: '100', quantity: '1', sourceLengthUnit: 'mm', sourceLengthUnitIssue: '' }] },
  ],
  [
    "a second column 'Stock length' marks every row",
    { name: 'cuts.csv', content: 'Label,Length (mm),Stock length,Qty\nA,100,6000,1\nB,200,6000,2' },
    { rows: [1, 2].map(() => ({ sourceLengthUnit: '', sourceLengthUnitIssue: 'Multiple length columns; choose one before importing.' })) },
  ],
  [
    "a unit column 'inches' with a plain length header gives inch",
    { name: 'cuts.csv', content: 'Label,Length,Unit,Qty\nA,10,inches,1' },
    { rows: [{ length: '10', sourceLengthUnit: 'inch', sourceLengthUnitIssue: '' }] },
  ],
  [
    "a unit column 'parsecs' is unsupported",
    { name: 'cuts.csv', content: 'Label,Length,Unit,Qty\nA,10,parsecs,1' },
    { rows: [{ sourceLengthUnit: '', sourceLengthUnitIssue: 'Unsupported unit in the unit column.' }] },
  ],
  [
    'header and unit column disagree',
    { name: 'cuts.csv', content: 'Label,Length_mm,Unit,Qty\nA,10,cm,1' },
    { rows: [{ sourceLengthUnit: '', sourceLengthUnitIssue: 'The length header and unit column disagree.' }] },
  ],
  [
    'a cut list without a quantity column fails',
    { name: 'cuts.csv', content: 'Label,Length\nA,100', section: 'parts' },
    { error: 'Error: CSV is missing a quantity column.' },
  ],
  [
    'a stock list without a quantity column imports with unlimited quantities',
    { name: 'stock.csv', content: 'Label,Length\nBar,6000', section: 'stock' },
    { rows: [{ section: 'stock', label: 'Bar', length: '6000', quantity: '', cost: '', ...NO_UNIT }] },
  ],
  [
    "a 'section' column holding 'IPE 200' is a profile, not a row type",
    { name: 'cuts.csv', content: 'Label,Length,Qty,Section\nBeam,2400,2,IPE 200' },
    { rows: [{ section: 'parts', label: 'Beam', profile: 'IPE 200' }] },
  ],
  [
    'a mixed list imported as parts drops its stock rows',
    { name: 'mixed.csv', content: 'Type,Label,Length,Qty\nstock,Bar,6000,\ncut,Frame,1250,4', section: 'parts' },
    { rows: [{ section: 'parts', position: 0, label: 'Frame' }] },
  ],
  [
    'a workbook sheet with a header row and no data fails a linear import',
    { name: 'cuts.xlsx', content: [{ name: 'Parts', headers: ['Label', 'Length', 'Qty'], rows: [] }] },
    { error: 'Error: The table must include at least one data row.' },
  ],
  [
    "a sheet-task workbook sheet named 'Sheet1' without a type column uses the default role",
    { name: 'list.xlsx', kind: '2d', section: 'parts', content: [{ name: 'Sheet1', headers: ['name', 'width', 'height'], rows: [['P', 10, 20]] }] },
    { warnings: [], rows: [{ section: 'parts', name: 'P', width: 10, height: 20 }] },
  ],
  [
    "a sheet-task workbook sheet named 'Plates' gives its rows the stock role",
    { name: 'list.xlsx', kind: '2d', section: 'parts', content: [{ name: 'Plates', headers: ['name', 'width', 'height'], rows: [['S', 10, 20]] }] },
    { warnings: [], rows: [{ section: 'stock', name: 'S' }] },
  ],
  [
    'a sheet-task CSV without a type column uses the default role',
    { name: 'list.csv', kind: '2d', section: 'stock', content: 'name,width,height\nS,10,20' },
    { warnings: [], rows: [{ section: 'stock', name: 'S', quantity: null, cost: null }] },
  ],
  [
    "sheet-task width '1,200' reads as 1200",
    { name: 'list.csv', kind: '2d', content: 'name,width,height\nP,"1,200",300' },
    { warnings: [], rows: [{ width: 1200, height: 300 }] },
  ],
  [
    "sheet-task width '1,5' is not a number: the row is skipped with its warning",
    { name: 'list.csv', kind: '2d', content: 'name,width,height\nP,"1,5",300\nQ,5,5' },
    { warnings: ['Line 2: width must be a positive number.'], rows: [{ name: 'Q' }] },
  ],
  [
    'a sheet-task row in cm (width 60) in a mm task becomes width 600',
    { name: 'list.csv', kind: '2d', unit: 'mm', content: 'name,width,height,unit,thickness\nP,60,0.35,cm,0.2' },
    { warnings: [], rows: [{ width: 600, height: 3.5, thickness: 2 }] },
  ],
  [
    'a sheet-task row with a bad quantity is skipped with its warning while the other rows import',
    { name: 'list.csv', kind: '2d', content: 'name,width,height,quantity\nA,1,1,2.5\nB,1,1,"1,000"' },
    { warnings: ['Line 2: quantity must be a positive whole number.'], rows: [{ name: 'B', quantity: 1000 }] },
  ],
];

test.each(CASES)('%s', (_, file, expected) => {
  expect(summary(run_import(file))).toMatchObject(expected);
});
