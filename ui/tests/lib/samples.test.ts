import { describe, expect, test } from 'vitest';
import { read_sheet_lists } from '../../src/lib/import/sheetLists';
import {
  linear_sample_csv,
  linear_sample_workbook,
  sheet_sample_csv,
  sheet_template_workbook,
} from '../../src/lib/import/samples';
import { read_xlsx_sheets } from '../../src/lib/xlsx/xlsxReader';
import { describe_with_python } from '../helpers/python';
import { run_import, summary } from '../helpers/importing';

describe('sample lists', () => {
  test.each([
    [
      'mm', 'parts', 'trevamorix-1d-parts-sample-mm.csv',
      'Label,Length_mm,Quantity,Material,Grade,Profile,Priority\n' +
        'Frame,1250,4,Steel,S275,Flat 50 × 5 mm,\n' +
        'Rail,980,6,Steel,S275,Flat 50 × 5 mm,\n' +
        'Brace,760,5,Aluminium,6061,Angle 30 × 30 mm,1',
    ],
    [
      'feet', 'stock', 'trevamorix-1d-stock-sample-feet.csv',
      'Label,Length_feet,Quantity,Cost,Material,Grade,Profile\n' +
        '6 m steel stock,20,10,75,Steel,S275,Flat 50 × 5 mm\n' +
        '12 m steel stock,40,,140,Steel,S275,Flat 50 × 5 mm',
    ],
    [
      'meter', 'both', 'trevamorix-1d-import-sample-meter.csv',
      'Type,Label,Length_meter,Quantity,Cost,Priority,Material,Grade,Profile\n' +
        'stock,6 m steel stock,6,10,75,,Steel,S275,Flat 50 × 5 mm\n' +
        'stock,12 m steel stock,12,,140,,Steel,S275,Flat 50 × 5 mm\n' +
        'part,Frame,1.25,4,,,Steel,S275,Flat 50 × 5 mm\n' +
        'part,Rail,0.98,6,,,Steel,S275,Flat 50 × 5 mm\n' +
        'part,Brace,0.76,5,,1,Aluminium,6061,Angle 30 × 30 mm',
    ],
    [
      'furlong', 'parts', 'trevamorix-1d-parts-sample-mm.csv',
      'Label,Length_mm,Quantity,Material,Grade,Profile,Priority\n' +
        'Frame,1250,4,Steel,S275,Flat 50 × 5 mm,\n' +
        'Rail,980,6,Steel,S275,Flat 50 × 5 mm,\n' +
        'Brace,760,5,Aluminium,6061,Angle 30 × 30 mm,1',
    ],
  ] as const)('linear sample in %s for %s', (unit, section, fileName, text) => {
    expect(linear_sample_csv(unit, section)).toEqual({ fileName, text });
  });

  test.each([
    ['cm', ['125', '98', '76'], ['600', '1200']],
    ['inch', ['50', '39', '30'], ['240', '480']],
  ])('lengths in %s', (unit, parts, stock) => {
    const mixed = summary(run_import({ name: 'sample.csv', content: linear_sample_csv(unit, 'both').text }));
    expect(mixed).toMatchObject({
      rows: [...stock, ...parts].map((length) => ({ length, sourceLengthUnit: unit, sourceLengthUnitIssue: '' })),
    });
  });

  test('sheet-task sample, ending with a line feed', () => {
    expect(sheet_sample_csv()).toEqual({
      fileName: 'trevamorix-2d-import-sample.csv',
      text:
        'type,name,width,height,quantity,unit,material,grade,thickness,cost,is_remnant,grain,rotation,priority\n' +
        'part,Panel A,600,420,6,mm,Mild steel,S275,10,,,none,right_angles,1\n' +
        'part,Gusset plate,320,260,12,mm,Mild steel,S275,10,,,none,any,2\n' +
        'stock,3000 x 1500 plate,3000,1500,2,mm,Mild steel,S275,10,120,false,none,,\n' +
        'stock,1200 x 800 remnant,1200,800,1,mm,Mild steel,S275,10,,true,none,,\n',
    });
  });
});

describe('templates', () => {
  test('the linear workbook holds the samples as read back, every cell text', () => {
    const { fileName, bytes } = linear_sample_workbook('cm', 'both');
    expect(fileName).toBe('trevamorix-1d-import-sample-cm.xlsx');
    const sheets = read_xlsx_sheets(fileName, bytes);
    expect(sheets.map((sheet) => [sheet.sheetName, sheet.headers])).toEqual([
      ['Parts', ['label', 'length_cm', 'quantity', 'material', 'grade', 'profile', 'priority']],
      ['Stock', ['label', 'length_cm', 'quantity', 'cost', 'material', 'grade', 'profile']],
    ]);
    expect(sheets[1]!.rows[1]!.cells).toEqual(['12 m steel stock', '1200', '', '140', 'Steel', 'S275', 'Flat 50 × 5 mm']);
    const [described] = describe_with_python({ 't.xlsx': bytes });
    expect(described!.sheets![0]!.rows[1]!.map((cell) => cell.type)).toEqual(Array(7).fill('s'));
    expect(linear_sample_workbook('mm', 'stock').fileName).toBe('trevamorix-1d-stock-sample-mm.xlsx');
    expect(read_xlsx_sheets('x', linear_sample_workbook('mm', 'parts').bytes).map((s) => s.sheetName)).toEqual(['Parts']);
  });

  test('the sheet-task template is the bare two-sheet workbook that openpyxl and the import read', () => {
    const { fileName, bytes } = sheet_template_workbook();
    expect(fileName).toBe('trevamorix-2d-import-sample.xlsx');
    const [described] = describe_with_python({ 't.xlsx': bytes });
    expect(described!.testzip).toBeNull();
    expect(described!.entries.map((entry) => [entry.name, entry.flags, entry.dateTime])).toEqual(
      ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml']
        .map((name) => [name, 0, [1980, 0, 0, 0, 0, 0]]),
    );
    const sheet1 = Buffer.from(described!.contents['xl/worksheets/sheet1.xml']!, 'hex').toString('utf8');
    expect(sheet1).toContain('<c r="A2" t="inlineStr"><is><t>Panel A</t></is></c>');
    expect(described!.sheets!.map((sheet) => [sheet.title, sheet.rows[0]!.map((cell) => cell.value)])).toEqual([
      ['Parts', ['name', 'width', 'height', 'quantity', 'unit', 'material', 'grade', 'thickness', 'grain', 'rotation', 'priority']],
      ['Stock', ['name', 'width', 'height', 'quantity', 'unit', 'material', 'grade', 'thickness', 'cost', 'is_remnant', 'grain']],
    ]);
    const read = read_sheet_lists(fileName, bytes, 'mm', 'part');
    expect(read.warnings).toEqual([]);
    expect(read.parts.map((p) => [p.name, p.width, p.rotationRule, p.priority])).toEqual([
      ['Panel A', 600, 'right_angles', 1],
      ['Gusset plate', 320, 'any', 2],
    ]);
    expect(read.stock.map((s) => [s.name, s.cost, s.isRemnant])).toEqual([
      ['3000 x 1500 plate', 120, false],
      ['1200 x 800 remnant', null, true],
    ]);
  });
});
