import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { write_template_workbook } from '../../src/lib/xlsx/templateWorkbook';
import { read_xlsx_sheets } from '../../src/lib/xlsx/xlsxReader';
import { decode_xstring } from '../../src/lib/xlsx/xstring';
import { MAX_DATA_ROWS, split_long_sheets, write_xlsx, type WorkbookSheet } from '../../src/lib/xlsx/xlsxWriter';
import { read_zip_directory, read_zip_entry } from '../../src/lib/zip/zipReader';
import { describe_with_python, has_libreoffice, libreoffice_convert, temp_dir, type PythonSheet } from '../helpers/python';

const WRITE_TIME = new Date(Date.UTC(2024, 0, 31, 9, 8, 7, 65));
const LONG_NAME = 'Production package for job 4711'; // 31 characters

const SHEETS: WorkbookSheet[] = [
  {
    name: 'Cut list',
    headers: ['Label', 'Length', 'Flag', 'Text', 'Empty'],
    rows: [
      ['Bolt & <nut> "M8" \'A\'', 12.5, true, '12.5', null],
      ['Grüße Ø 12', Number.NaN, false, '=1+1', 'a much longer text than the header holds, longer than forty-five'],
      [1e21, 1e-7, 0.1 + 0.2, -0, 'beyond', 'not written'],
      ['short'],
    ],
  },
  { name: 'cut list', headers: ['A'], rows: [] },
  { name: LONG_NAME, headers: [], rows: [] },
  { name: LONG_NAME.toUpperCase(), headers: ['x'], rows: [[1]] },
  { name: ' a/b\\c*d?e:f[g]h ', headers: ['x'], rows: [] },
  { name: ':::', headers: ['x'], rows: [] },
];

function entry_text(bytes: Uint8Array, path: string): string {
  return new TextDecoder().decode(read_zip_entry(bytes, read_zip_directory(bytes).get(path)!));
}

describe('workbook writer', () => {
  const workbook = write_xlsx(SHEETS, WRITE_TIME);

  test('packs the parts in their fixed order, each with the XML declaration', () => {
    const names = [...read_zip_directory(workbook).keys()];
    expect(names).toEqual([
      '[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'docProps/app.xml', 'xl/workbook.xml',
      'xl/_rels/workbook.xml.rels', 'xl/styles.xml',
      ...SHEETS.map((_, i) => `xl/worksheets/sheet${i + 1}.xml`),
    ]);
    for (const name of names) {
      expect(entry_text(workbook, name).startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')).toBe(true);
    }
    expect(entry_text(workbook, 'docProps/core.xml')).toContain(
      '<dcterms:modified xsi:type="dcterms:W3CDTF">2024-01-31T09:08:07.065Z</dcterms:modified>',
    );
    expect(entry_text(workbook, 'xl/_rels/workbook.xml.rels')).toContain('Id="rId7"');
    expect(entry_text(workbook, 'xl/worksheets/sheet1.xml')).toContain('<dimension ref="A1:E5"/>');
    expect(entry_text(workbook, 'xl/worksheets/sheet3.xml')).toContain('<dimension ref="A1:A1"/>');
  });

  test('openpyxl reads names, types, frozen header, filter, widths and header style', () => {
    const [described] = describe_with_python({ 'book.xlsx': workbook });
    expect(described!.testzip).toBeNull();
    expect(described!.creator).toBe('Trevamorix');
    const sheets = described!.sheets!;
    expect(sheets.map((sheet) => sheet.title)).toEqual([
      'Cut list', 'cut list 2', LONG_NAME, `${LONG_NAME.toUpperCase().slice(0, 29)} 2`, 'a b c d e f g h', 'Sheet 6',
    ]);
    const cuts = sheets[0]!;
    expect(cuts.freezePanes).toBe('A2');
    expect(cuts.autoFilter).toBe('A1:E1');
    expect(cuts.headerBold).toEqual([true, true, true, true, true]);
    expect(cuts.headerFill).toEqual(Array(5).fill('FF0F766E'));
    expect(cuts.rows.map((row) => row.map((cell) => [cell.value, cell.type]))).toEqual([
      [['Label', 's'], ['Length', 's'], ['Flag', 's'], ['Text', 's'], ['Empty', 's']],
      [['Bolt & <nut> "M8" \'A\'', 's'], [12.5, 'n'], [true, 'b'], ['12.5', 's'], ['', 's']],
      [['Grüße Ø 12', 's'], ['NaN', 's'], [false, 'b'], ['=1+1', 's'], ['a much longer text than the header holds, longer than forty-five', 's']],
      [[1e21, 'n'], [1e-7, 'n'], [0.30000000000000004, 'n'], [0, 'n'], ['beyond', 's']],
      [['short', 's'], ['', 's'], ['', 's'], ['', 's'], ['', 's']],
    ]);
    // Longest text of the column plus 2, between 10 and 45 ("0.30000000000000004" gives 21).
    expect(cuts.widths).toEqual({ A: 23, B: 10, C: 21, D: 10, E: 45 });
  });

  // A fresh LibreOffice profile starts slowly on a busy machine; the converter itself allows 120 s.
  test.skipIf(!has_libreoffice)('LibreOffice converts the workbook to the same table', () => {
    const directory = temp_dir();
    const path = join(directory, 'book.xlsx');
    writeFileSync(path, write_xlsx([SHEETS[0]!], WRITE_TIME));
    libreoffice_convert([path], 'csv:Text - txt - csv (StarCalc):44,34,76', directory);
    const csv = readFileSync(join(directory, 'book.csv'), 'utf8').trim().split('\n');
    expect(csv[0]).toBe('Label,Length,Flag,Text,Empty');
    expect(csv[1]).toBe('"Bolt & <nut> ""M8"" \'A\'",12.5,TRUE,12.5,');
    expect(csv[2]).toBe('Grüße Ø 12,NaN,FALSE,=1+1,"a much longer text than the header holds, longer than forty-five"');
    expect(readdirSync(directory)).toContain('book.csv');
  }, 120_000);

  test('reads back through the page reader', () => {
    const [cuts] = read_xlsx_sheets('book.xlsx', workbook);
    expect(cuts!.headers).toEqual(['label', 'length', 'flag', 'text', 'empty']);
    expect(cuts!.rows[0]).toEqual({
      cells: ['Bolt & <nut> "M8" \'A\'', '12.5', '1', '12.5', ''],
      lineNumber: 2,
      sheetName: 'Cut list',
    });
  });

  // Spreadsheet programs read "_x" + four hex digits + "_" as a character. Characters XML cannot
  // hold and CR (a parser reads it as LF) are written so; so is the underscore of text that would
  // read as one. Each text with its cell's text as written:
  const escapes: [text: string, written: string][] = [
    ['Bolt & <nut> "M8" \'A\'', 'Bolt &amp; &lt;nut&gt; &quot;M8&quot; &apos;A&apos;'],
    ['tab\tand\nline feed, _x41_ _x004G_ _x0041', 'tab\tand\nline feed, _x41_ _x004G_ _x0041'],
    ['ctrl\u0001char', 'ctrl_x0001_char'],
    ['a\u0000b', 'a_x0000_b'],
    ['cr\rin', 'cr_x000D_in'],
    ['a\r\nb', 'a_x000D_\nb'],
    ['x\uFFFEy\uFFFF', 'x_xFFFE_y_xFFFF_'],
    ['lone \uD800, \uDC00, reversed \uDD29\uD83D, pair \uD83D\uDD29, cut \uD83D', 'lone _xD800_, _xDC00_, reversed _xDD29__xD83D_, pair \uD83D\uDD29, cut _xD83D_'],
    ['_x0041_', '_x005F_x0041_'],
    ['a_x00e9_b', 'a_x005F_x00e9_b'],
    ['_x005F_ and _x41_', '_x005F_x005F_ and _x41_'],
    // An escape the writer adds neither completes a lookalike nor is completed by the text around it.
    ['Part_\u0008x0032_B', 'Part__x0008_x0032_B'],
    ['_x0041\u0001', '_x005F_x0041_x0001_'],
    ['a_\u0001_', 'a__x0001__'],
    ['\u0001x0041_', '_x0001_x0041_'],
  ];
  const labels: WorkbookSheet = { name: 'Labels', headers: ['Label'], rows: escapes.map(([text]) => [text]) };

  test('cell text is written with escapes only where needed and reads back through the page reader', () => {
    const bytes = write_xlsx([labels], WRITE_TIME);
    const written = [...entry_text(bytes, 'xl/worksheets/sheet1.xml').matchAll(/<t xml:space="preserve">(.*?)<\/t>/gs)];
    expect(written.map((match) => match[1])).toEqual(['Label', ...escapes.map(([, text]) => text)]);
    const [sheet] = read_xlsx_sheets('book.xlsx', bytes);
    expect(sheet!.rows.map((row) => row.cells)).toEqual(labels.rows);
  });

  // LibreOffice keeps CR LF as one line break, and its CSV cannot hold a lone surrogate.
  test.skipIf(!has_libreoffice)('escaped cell text reads back in LibreOffice', () => {
    const texts = escapes.map(([text]) => text).filter((text) => !/\r\n|[\uD800-\uDFFF]/.test(text));
    const csv_field = (text: string) => (/[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
    const directory = temp_dir();
    const path = join(directory, 'labels.xlsx');
    writeFileSync(path, write_xlsx([{ ...labels, rows: texts.map((text) => [text]) }], WRITE_TIME));
    libreoffice_convert([path], 'csv:Text - txt - csv (StarCalc):44,34,76', directory);
    expect(readFileSync(join(directory, 'labels.csv'), 'utf8')).toBe(['Label', ...texts].map(csv_field).join('\n') + '\n');
  }, 120_000);

  test('sheet names lose the characters XML cannot hold, so openpyxl opens every workbook and template written', () => {
    const forbidden: WorkbookSheet = {
      name: 'Cut\u000Blist',
      headers: ['La\u0001bel', 'Note'],
      rows: [
        ['Frame\u000B A', 'tab\tand\nline feed stay'],
        ['lone \uD800 surrogate \uDC00 and \uFFFE\uFFFF', 'pair \uD83D\uDD29 stays'],
      ],
    };
    // Whether openpyxl decodes the escapes of inline strings or not, the cells hold the text.
    const cell_texts = (sheet: PythonSheet) => sheet.rows.map((row) => row.map((cell) => decode_xstring(String(cell.value))));
    const [described] = describe_with_python({ 'book.xlsx': write_xlsx([forbidden], WRITE_TIME) });
    const [sheet] = described!.sheets!;
    expect(sheet!.title).toBe('Cutlist');
    expect(cell_texts(sheet!)).toEqual([forbidden.headers, ...forbidden.rows]);
    const template = write_template_workbook([
      { name: 'Parts\u0007', headers: ['name\u001F'], rows: [['Panel\u000C A']] },
      { name: 'Stock', headers: ['name'], rows: [] },
    ]);
    const [read] = describe_with_python({ 'template.xlsx': template });
    expect(read!.sheets!.map((s) => [s.title, cell_texts(s)])).toEqual([
      ['Parts', [['name\u001F'], ['Panel\u000C A']]],
      ['Stock', [['name']]],
    ]);
  });

  test('refuses an empty workbook and a sheet beyond the row limit', () => {
    expect(() => write_xlsx([])).toThrow('Excel export requires at least one worksheet.');
    const tooLong = { name: 'Big: list', headers: ['a'], rows: new Array(MAX_DATA_ROWS + 1).fill([]) };
    expect(() => write_xlsx([tooLong])).toThrow("Big  list exceeds Excel's worksheet row limit.");
  });

  test('long tables are split into numbered sheets of the row limit', () => {
    const rows = new Array(2 * MAX_DATA_ROWS + 3).fill([1]);
    const split = split_long_sheets([{ name: 'Cuts', headers: ['a'], rows }, { name: 'Bars', headers: ['b'], rows: [[2]] }]);
    expect(split.map((sheet) => [sheet.name, sheet.rows.length])).toEqual([
      ['Cuts 1', MAX_DATA_ROWS],
      ['Cuts 2', MAX_DATA_ROWS],
      ['Cuts 3', 3],
      ['Bars', 1],
    ]);
  });
});
