import { spreadsheet_csv_cell } from '../text/csv';
import { is_length_unit, type LengthUnit } from '../units';
import { write_template_workbook, type TemplateSheet } from '../xlsx/templateWorkbook';
import { write_xlsx, type WorkbookSheet } from '../xlsx/xlsxWriter';
import type { ImportSection } from './linearList';
import { parse_table } from './table';

export interface SampleText {
  fileName: string;
  text: string;
}

export interface SampleWorkbook {
  fileName: string;
  bytes: Uint8Array;
}

type Rows = string[][];

interface SampleLengths {
  stockA: string;
  stockB: string;
  partA: string;
  partB: string;
  priorityPart: string;
}

const SAMPLE_LENGTHS: Record<LengthUnit, SampleLengths> = {
  mm: { stockA: '6000', stockB: '12000', partA: '1250', partB: '980', priorityPart: '760' },
  cm: { stockA: '600', stockB: '1200', partA: '125', partB: '98', priorityPart: '76' },
  meter: { stockA: '6', stockB: '12', partA: '1.25', partB: '0.98', priorityPart: '0.76' },
  inch: { stockA: '240', stockB: '480', partA: '50', partB: '39', priorityPart: '30' },
  feet: { stockA: '20', stockB: '40', partA: '4.2', partB: '3.25', priorityPart: '2.5' },
};

const FLAT = 'Flat 50 × 5 mm';
const ANGLE = 'Angle 30 × 30 mm';

function sample_unit(unit: string): LengthUnit {
  return is_length_unit(unit) ? unit : 'mm';
}

function linear_parts_rows(unit: LengthUnit): Rows {
  const lengths = SAMPLE_LENGTHS[unit];
  return [
    ['Label', `Length_${unit}`, 'Quantity', 'Material', 'Grade', 'Profile', 'Priority'],
    ['Frame', lengths.partA, '4', 'Steel', 'S275', FLAT, ''],
    ['Rail', lengths.partB, '6', 'Steel', 'S275', FLAT, ''],
    ['Brace', lengths.priorityPart, '5', 'Aluminium', '6061', ANGLE, '1'],
  ];
}

function linear_stock_rows(unit: LengthUnit): Rows {
  const lengths = SAMPLE_LENGTHS[unit];
  return [
    ['Label', `Length_${unit}`, 'Quantity', 'Cost', 'Material', 'Grade', 'Profile'],
    ['6 m steel stock', lengths.stockA, '10', '75', 'Steel', 'S275', FLAT],
    ['12 m steel stock', lengths.stockB, '', '140', 'Steel', 'S275', FLAT],
  ];
}

function linear_mixed_rows(unit: LengthUnit): Rows {
  const [, ...stock] = linear_stock_rows(unit);
  const [, ...parts] = linear_parts_rows(unit);
  return [
    ['Type', 'Label', `Length_${unit}`, 'Quantity', 'Cost', 'Priority', 'Material', 'Grade', 'Profile'],
    ...stock.map(([label, length, quantity, cost, material, grade, profile]) =>
      ['stock', label!, length!, quantity!, cost!, '', material!, grade!, profile!]),
    ...parts.map(([label, length, quantity, material, grade, profile, priority]) =>
      ['part', label!, length!, quantity!, '', priority!, material!, grade!, profile!]),
  ];
}

const SHEET_SAMPLE_ROWS: Rows = [
  ['type', 'name', 'width', 'height', 'quantity', 'unit', 'material', 'grade', 'thickness', 'cost', 'is_remnant', 'grain', 'rotation', 'priority'],
  ['part', 'Panel A', '600', '420', '6', 'mm', 'Mild steel', 'S275', '10', '', '', 'none', 'right_angles', '1'],
  ['part', 'Gusset plate', '320', '260', '12', 'mm', 'Mild steel', 'S275', '10', '', '', 'none', 'any', '2'],
  ['stock', '3000 x 1500 plate', '3000', '1500', '2', 'mm', 'Mild steel', 'S275', '10', '120', 'false', 'none', '', ''],
  ['stock', '1200 x 800 remnant', '1200', '800', '1', 'mm', 'Mild steel', 'S275', '10', '', 'true', 'none', '', ''],
];

function csv_text(rows: Rows): string {
  return rows.map((row) => row.map(spreadsheet_csv_cell).join(',')).join('\n');
}

function linear_sample(unit: string, section: ImportSection): { name: string; rows: Rows } {
  const chosen = sample_unit(unit);
  if (section === 'parts') return { name: `trevamorix-1d-parts-sample-${chosen}`, rows: linear_parts_rows(chosen) };
  if (section === 'stock') return { name: `trevamorix-1d-stock-sample-${chosen}`, rows: linear_stock_rows(chosen) };
  return { name: `trevamorix-1d-import-sample-${chosen}`, rows: linear_mixed_rows(chosen) };
}

export function linear_sample_csv(unit: string, section: ImportSection): SampleText {
  const sample = linear_sample(unit, section);
  return { fileName: `${sample.name}.csv`, text: csv_text(sample.rows) };
}

function workbook_sheet(name: string, rows: Rows): WorkbookSheet {
  const table = parse_table(csv_text(rows));
  return { name, headers: table.headers, rows: table.rows.map((row) => [...row.values]) };
}

/** The linear template: the sample lists as read back by the list reader, one sheet per section. */
export function linear_sample_workbook(unit: string, section: ImportSection, time: Date = new Date()): SampleWorkbook {
  const chosen = sample_unit(unit);
  const sheets: WorkbookSheet[] = [];
  if (section !== 'stock') sheets.push(workbook_sheet('Parts', linear_parts_rows(chosen)));
  if (section !== 'parts') sheets.push(workbook_sheet('Stock', linear_stock_rows(chosen)));
  return { fileName: `${linear_sample(unit, section).name}.xlsx`, bytes: write_xlsx(sheets, time) };
}

export function sheet_sample_csv(): SampleText {
  return { fileName: 'trevamorix-2d-import-sample.csv', text: `${csv_text(SHEET_SAMPLE_ROWS)}\n` };
}

function sample_columns(name: string, type: string, columns: readonly string[]): TemplateSheet {
  const [header, ...rows] = SHEET_SAMPLE_ROWS;
  const indexes = columns.map((column) => header!.indexOf(column));
  return {
    name,
    headers: [...columns],
    rows: rows.filter((row) => row[0] === type).map((row) => indexes.map((index) => row[index]!)),
  };
}

export function sheet_template_workbook(): SampleWorkbook {
  const shared = ['name', 'width', 'height', 'quantity', 'unit', 'material', 'grade', 'thickness'];
  return {
    fileName: 'trevamorix-2d-import-sample.xlsx',
    bytes: write_template_workbook([
      sample_columns('Parts', 'part', [...shared, 'grain', 'rotation', 'priority']),
      sample_columns('Stock', 'stock', [...shared, 'cost', 'is_remnant', 'grain']),
    ]),
  };
}
