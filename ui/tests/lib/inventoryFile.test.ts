import { describe, expect, test } from 'vitest';
import { failure_message } from '../helpers/failure';
import {
  inventory_sample_csv,
  inventory_sample_workbook,
  read_inventory_file,
} from '../../src/lib/inventory/inventoryFile';
import { new_lot, type Lot } from '../../src/lib/inventory/lot';
import { write_xlsx } from '../../src/lib/xlsx/xlsxWriter';
import { shared_string_workbook } from '../fixtures/hostile/lists';

const text = (content: string) => new TextEncoder().encode(content);

const read_failure = (name: string, bytes: Uint8Array) => failure_message(() => read_inventory_file(name, bytes));

// Imported lots take the new-lot defaults but for the dimensions, which every row names.
const lot = (fields: Partial<Lot>): Lot => ({ ...new_lot(), length: 0, ...fields });

describe('inventory file', () => {
  test('a length column takes the first dimension and a width column the second', () => {
    const csv = 'Name,Kind,Length (mm),Width (mm),Qty,Thickness,Cost,Rack\nPlate A,sheet,3000,1500,4,10,0,Yard\nFlat bar,Bar,6000,,2,,,\n';
    expect(read_inventory_file('stock.csv', text(csv))).toEqual([
      lot({ name: 'Plate A', kind: '2d', material: 'Steel', length: 3000, width: 1500, quantity: 4, thickness: 10, cost: 0, location: 'Yard' }),
      lot({ name: 'Flat bar', length: 6000, quantity: 2 }),
    ]);
  });

  test('without a length column the width is the first dimension, and a height makes an untyped row a sheet', () => {
    const csv = 'name\twidth\theight\tquantity\tkind\tmaterial\nSheet\t2500\t1250\t1\t\tAluminium\nStrip\t900\t\t3\tstock\t\n';
    expect(read_inventory_file('stock.tsv', text(csv))).toEqual([
      lot({ name: 'Sheet', kind: '2d', material: 'Aluminium', length: 2500, width: 1250 }),
      lot({ name: 'Strip', length: 900, quantity: 3 }),
    ]);
  });

  test.each([
    ['name,quantity,length\nBar,2.5,6000\n', 'stock.csv row 2: quantity must be a positive whole number.'],
    ['name,quantity,length\nBar,1,6000\nBar,0,6000\n', 'stock.csv row 3: quantity must be a positive whole number.'],
    ['name,quantity,length\nBar,abc,6000\n', 'stock.csv row 2: quantity must be a positive whole number.'],
    ['name,quantity,length\nBar,9007199254740992,6000\n', 'stock.csv row 2: quantity must be a positive whole number.'],
    ['name,quantity,length,cost\nBar,1,6000,-1\n', 'stock.csv row 2: cost must be zero or greater.'],
    ['name,quantity,length,kind\nBar,1,6000,crate\n', 'stock.csv row 2: kind must be 1d/bar or 2d/sheet.'],
    ['name,quantity,length,thickness\nBar,1,6000,0\n', 'stock.csv row 2: thickness must be a positive number.'],
    ['name,quantity,length,kind\nPlate,1,6000,plate\n', 'stock.csv row 2: sheet width/height must be a positive number.'],
    ['name,quantity,length\nBar,1,-6000\n', 'stock.csv row 2: length/width must be a positive number.'],
    // The name is checked first, then the kind, then the quantity.
    ['name,quantity,length,kind\n  ,0,0,crate\n', 'stock.csv row 2: stock name is required.'],
    ['name,quantity,length,kind\nBar,0,0,crate\n', 'stock.csv row 2: kind must be 1d/bar or 2d/sheet.'],
    ['Bracket,450,2\n', 'Inventory imports need a header row.'],
    ['name,quantity,length\n', 'The table must include at least one data row.'],
  ])('%j fails with %s', (csv, message) => {
    expect(read_failure('stock.csv', text(csv))).toBe(message);
  });

  test.each([
    ['inventory.ods', 'Choose a CSV, TSV, TXT, or XLSX inventory file.'],
    ['inventory', 'Choose a CSV, TSV, TXT, or XLSX inventory file.'],
  ])('%s fails with %s', (name, message) => {
    expect(read_failure(name, text('name,quantity,length\nBar,1,6000\n'))).toBe(message);
  });

  test('10,000 lots are read and 10,001 refused', () => {
    const rows = (count: number) => `name,quantity,length\n${'Bar,1,6000\n'.repeat(count)}`;
    expect(read_inventory_file('many.csv', text(rows(10_000)))).toHaveLength(10_000);
    expect(read_failure('many.csv', text(rows(10_001)))).toBe('Import at most 10,000 stock lots at a time.');
  });

  // 5,000 names of 64 KiB from a 70 KB file: 320 MiB of text for the page to hold and send.
  test('a workbook whose shared string expands past the text limit is refused', () => {
    const workbook = shared_string_workbook(['name', 'quantity', 'length'], 'x'.repeat(64 * 1024), 5000, ['1', '6000']);
    expect(read_failure('shared.xlsx', workbook)).toBe(
      'shared.xlsx has more than 64 MiB of text in its rows, the limit for a list file. Split it into smaller files.',
    );
  });

  test('a workbook imports the rows of every sheet, and its messages name the sheet', () => {
    const sheets = [
      { name: 'Bars', headers: ['name', 'quantity', 'length'], rows: [['Flat', 2, 6000]] },
      { name: 'Plates', headers: ['name', 'quantity', 'width', 'height'], rows: [['Plate', 1, 3000, 1500]] },
    ];
    expect(read_inventory_file('stock.xlsx', write_xlsx(sheets)).map((found) => [found.name, found.kind])).toEqual([
      ['Flat', '1d'],
      ['Plate', '2d'],
    ]);
    sheets[1]!.rows.push(['Plate', 1, 3000, 0]);
    expect(read_failure('stock.xlsx', write_xlsx(sheets))).toBe('Plates row 3: sheet width/height must be a positive number.');
    expect(read_failure('empty.xlsx', write_xlsx([{ name: 'Bars', headers: ['name'], rows: [] }]))).toBe(
      'No stock lots were found in the file.',
    );
  });

  test('the samples hold the same two lots', () => {
    expect(inventory_sample_csv()).toBe(
      'kind,name,material,grade,profile,thickness,length,width,quantity,cost,location\n' +
        '1d,S275 flat bar,steel,S275,flat,,6000,,12,25,Rack 1\n' +
        '2d,Steel plate,Steel,S275,,10,3000,1500,4,120,Sheet store\n',
    );
    const fromCsv = read_inventory_file('inventory-sample.csv', text(inventory_sample_csv()));
    expect(fromCsv).toEqual([
      lot({ name: 'S275 flat bar', grade: 'S275', profile: 'flat', length: 6000, quantity: 12, cost: 25, location: 'Rack 1' }),
      lot({ name: 'Steel plate', kind: '2d', material: 'Steel', grade: 'S275', thickness: 10, length: 3000, width: 1500, quantity: 4, cost: 120, location: 'Sheet store' }),
    ]);
    expect(read_inventory_file('inventory-sample.xlsx', inventory_sample_workbook())).toEqual(fromCsv);
  });
});
