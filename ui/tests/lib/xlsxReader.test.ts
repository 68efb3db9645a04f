import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { beforeAll, describe, expect, test } from 'vitest';
import { normalize_header } from '../../src/lib/text/header';
import { read_xlsx_cell_sheets, read_xlsx_sheets, type SheetTable } from '../../src/lib/xlsx/xlsxReader';
import { write_zip } from '../../src/lib/zip/zipWriter';
import { has_libreoffice, libreoffice_convert, make_python_workbooks, temp_dir } from '../helpers/python';

const MAIN = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const utf8 = new TextEncoder();
const RELS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';

/** A workbook assembled from raw parts, to reach what office programs rarely write. */
function hand_made(parts: Record<string, string>): Uint8Array {
  return write_zip(Object.entries(parts).map(([name, data]) => ({ name, data })));
}

function tables(sheets: SheetTable[]) {
  return sheets.map((sheet) => ({
    sheetName: sheet.sheetName,
    headers: sheet.headers,
    rows: sheet.rows.map((row) => [row.lineNumber, Array.from(row.cells, (cell) => cell ?? '<absent>')]),
  }));
}

describe('workbooks made by office programs', () => {
  let directory: string;
  const expected = [
    {
      sheetName: 'Cut list',
      headers: ['label', 'length_mm', 'qty'],
      rows: [
        [2, ['Frame', '1250', '4']],
        [3, ['Bolt', '<absent>', '2']], // rich text runs, a gap in column B
        [4, ['Brace', '760.5', '5']], // after three blank rows; trimmed
      ],
    },
    // The empty second sheet is skipped.
    { sheetName: 'Stock', headers: ['label', 'length'], rows: [[2, ['Bar & co <6m>', '6000']]] },
  ];

  beforeAll(() => {
    directory = temp_dir();
    make_python_workbooks(directory);
  });

  test('openpyxl (DEFLATE, inline strings, rich text, row gaps, an empty sheet)', () => {
    const bytes = readFileSync(join(directory, 'openpyxl.xlsx'));
    const sheets = read_xlsx_sheets('list.xlsx', bytes);
    expect(tables(sheets)).toEqual(expected);
    expect(sheets[0]).toMatchObject({ fileName: 'list.xlsx', format: 'xlsx' });
    expect(sheets[0]!.rows[0]!.sheetName).toBe('Cut list');
  });

  // A fresh LibreOffice profile starts slowly on a busy machine; the converter itself allows 120 s.
  test.skipIf(!has_libreoffice)('LibreOffice (shared strings with rich text, relationship ids)', () => {
    libreoffice_convert([join(directory, 'openpyxl.xlsx')], 'xlsx', join(directory, 'lo'));
    const bytes = readFileSync(join(directory, 'lo', 'openpyxl.xlsx'));
    expect(tables(read_xlsx_sheets('list.xlsx', bytes))).toEqual(expected);
  }, 120_000);
});

describe('workbook parts read by the rules of the format', () => {
  const workbook = (sheets: string) =>
    `<x:workbook ${MAIN} ${RELS}><x:sheets>${sheets}</x:sheets></x:workbook>`;

  test('relationship targets, fallback part names, cell references and cell types', () => {
    const bytes = hand_made({
      'xl/workbook.xml': workbook(
        '<x:sheet name="Abs" r:id="rel9"/><x:sheet r:id="missing"/><x:sheet name="Plain" id="rel8"/>',
      ),
      'xl/_rels/workbook.xml.rels':
        '<Relationships><Relationship Id="rel9" Target="/xl/custom/first.xml"/>' +
        '<Relationship Id="rel8" Target="worksheets/plain.xml"/></Relationships>',
      'xl/sharedStrings.xml': `<x:sst ${MAIN}><x:si><x:t>shared</x:t></x:si></x:sst>`,
      'xl/custom/first.xml':
        `<x:worksheet ${MAIN}><x:sheetData>` +
        '<x:row><x:c t="inlineStr"><x:is><x:t>no reference</x:t></x:is></x:c><x:c r="AA7" t="s"><x:v>0</x:v></x:c></x:row>' +
        '<x:row><x:c r="B9" t="s"><x:v>5</x:v></x:c><x:c r="C9" t="str"><x:f>A1</x:f><x:v>R&amp;D &lt;2&gt; &amp;amp;</x:v></x:c>' +
        '<x:c r="D9"><x:v>1</x:v></x:c><x:c r="D9" t="b"><x:v>0</x:v></x:c><x:c r="E9"><x:v> 7 </x:v></x:c>' +
        '<x:c r="F9"><x:v><![CDATA[8]]></x:v><x:v>9</x:v></x:c><x:c r="G9" t="s"><x:v>0x0</x:v></x:c></x:row>' +
        '</x:sheetData></x:worksheet>',
      'xl/worksheets/sheet2.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c><x:v>two</x:v></x:c></x:row></x:sheetData></x:worksheet>`,
      'xl/worksheets/plain.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    const sheets = read_xlsx_sheets('hand.xlsx', bytes);
    expect(sheets.map((sheet) => sheet.sheetName)).toEqual(['Abs', 'Sheet 2', 'Plain']);
    const [first] = sheets;
    expect(first!.headers[0]).toBe('no_reference');
    expect(first!.headers[26]).toBe('shared');
    expect(first!.headers).toHaveLength(27);
    // Out-of-range shared string, or an index that is not decimal → empty; the formula's string result is unescaped once only;
    // a later cell of the same column replaces the earlier one.
    // A value may come as character data; only the first value counts.
    expect(Array.from(first!.rows[0]!.cells)).toEqual([undefined, '', 'R&D <2> &amp;', '0', '7', '8', '']);

    // The text given is counted as it is read, a replaced cell once and a shared string in full,
    // and the caller is told the running totals of all sheets.
    const sizes: { dataRows: number; text: number }[] = [];
    const cellSheets = read_xlsx_cell_sheets('hand.xlsx', bytes, { sizeLimit: (size) => sizes.push(size) });
    expect(cellSheets.map((sheet) => sheet.text)).toEqual([34, 3, 6]);
    expect(sizes).toEqual([
      { dataRows: 0, text: 18 }, { dataRows: 1, text: 34 }, { dataRows: 1, text: 34 },
      { dataRows: 1, text: 37 }, { dataRows: 1, text: 37 },
      { dataRows: 1, text: 43 }, { dataRows: 1, text: 43 },
    ]);
  });

  // Sheets of a hostile workbook may all name one part: it is read once, but every sheet that
  // shows it counts, and all sheets together stay within the limit of one part.
  test.for([
    ['two sheets on one small part both show it', ['one', 'one'], 0, ['A', 'B']],
    ['two sheets on one part of 70 MiB pass the limit', ['one', 'one'], 70, 'XLSX ZIP entry xl/worksheets/one.xml is too large.'],
    ['two parts of 70 MiB pass it together', ['one', 'two'], 70, 'XLSX ZIP entry xl/worksheets/two.xml is too large.'],
  ] as const)('%s', ([, parts, mebibytes, expected]) => {
    const part = (name: string) =>
      `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c t="inlineStr"><x:is><x:t>${name}</x:t></x:is></x:c></x:row></x:sheetData>` +
      `${' '.repeat(mebibytes * 1024 * 1024)}</x:worksheet>`;
    const bytes = zipSync({
      'xl/workbook.xml': utf8.encode(workbook(parts.map((_, i) => `<x:sheet name="${'AB'[i]}" r:id="r${i}"/>`).join(''))),
      'xl/_rels/workbook.xml.rels': utf8.encode(
        `<Relationships>${parts.map((target, i) => `<Relationship Id="r${i}" Target="worksheets/${target}.xml"/>`).join('')}</Relationships>`,
      ),
      ...Object.fromEntries([...new Set(parts)].map((name) => [`xl/worksheets/${name}.xml`, utf8.encode(part('Label'))])),
    }, { level: 1 });
    if (typeof expected === 'string') expect(() => read_xlsx_sheets('one-part.xlsx', bytes)).toThrow(expected);
    else expect(read_xlsx_sheets('one-part.xlsx', bytes).map((sheet) => [sheet.sheetName, sheet.headers])).toEqual(
      expected.map((name) => [name, ['label']]),
    );
  });

  // Shared strings: 0 "Label", 1 and 2 as spreadsheet programs write "_x0041_" and "a_x00e9_b",
  // 3 an escape split over two rich-text runs, 4 and 5 with phonetic readings (plain and rich
  // text), the latter with a run after its reading.
  const reading = (text: string) => `<x:rPh sb="0" eb="2"><x:t>${text}</x:t></x:rPh><x:phoneticPr fontId="1"/>`;
  const strings = ['Label', '_x005F_x0041_', 'a_x005F_x00e9_b'].map((text) => `<x:si><x:t>${text}</x:t></x:si>`).join('') +
    '<x:si><x:r><x:t>_x00</x:t></x:r><x:r><x:t>41_</x:t></x:r></x:si>' +
    `<x:si><x:t>漢字</x:t>${reading('カンジ')}</x:si>` +
    `<x:si><x:r><x:t>東京</x:t></x:r>${reading('トウキョウ')}<x:r><x:t>都</x:t></x:r></x:si>`;
  const inline_runs = (runs: string) => `<x:c r="A2" t="inlineStr"><x:is>${runs}</x:is></x:c>`;
  const inline = (text: string) => inline_runs(`<x:t>${text}</x:t>`);
  test.each([
    ['an empty shared-string cell is empty', '<x:c r="A2" t="s"/>', ''],
    ['a shared-string cell with an empty value is empty', '<x:c r="A2" t="s"><x:v></x:v></x:c>', ''],
    ['a shared-string cell whose value is blanks is empty', '<x:c r="A2" t="s"><x:v> </x:v></x:c>', ''],
    ['an escaped underscore in a shared string is an underscore', '<x:c r="A2" t="s"><x:v>1</x:v></x:c>', '_x0041_'],
    ['an escaped underscore within a shared string', '<x:c r="A2" t="s"><x:v>2</x:v></x:c>', 'a_x00e9_b'],
    ['an escape split over two runs is no escape', '<x:c r="A2" t="s"><x:v>3</x:v></x:c>', '_x0041_'],
    ['an escaped underscore in an inline string', inline('_x005F_x0041_'), '_x0041_'],
    ['escapes in an inline string, hex digits in either case, a surrogate pair', inline('_x0041__x00e9__xD83D__xDD29_'), 'A\u00e9\uD83D\uDD29'],
    ['what only looks like an escape', inline('_x41_ _X0041_ _x00G1_ x0041_'), '_x41_ _X0041_ _x00G1_ x0041_'],
    ['a shared string without its phonetic reading', '<x:c r="A2" t="s"><x:v>4</x:v></x:c>', '漢字'],
    ['a rich shared string without its phonetic reading', '<x:c r="A2" t="s"><x:v>5</x:v></x:c>', '東京都'],
    ['an inline string without its phonetic reading', inline_runs(`<x:t>漢字</x:t>${reading('カンジ')}`), '漢字'],
    ['an inline string of runs without its phonetic reading', inline_runs(`<x:r><x:t>東京</x:t></x:r>${reading('トウキョウ')}`), '東京'],
  ])('%s', (_label, cell, text) => {
    const bytes = hand_made({
      'xl/workbook.xml': workbook('<x:sheet name="S"/>'),
      'xl/sharedStrings.xml': `<x:sst ${MAIN}>${strings}</x:sst>`,
      'xl/worksheets/sheet1.xml':
        `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>Note</x:t></x:is></x:c></x:row>` +
        `<x:row>${cell}<x:c r="B2" t="inlineStr"><x:is><x:t>row</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    const [sheet] = read_xlsx_sheets('cells.xlsx', bytes);
    expect(sheet!.headers).toEqual(['label', 'note']);
    expect(sheet!.rows.map((row) => row.cells[0])).toEqual([text]);
  });

  test('a column beyond the worksheet grid is refused', () => {
    const bytes = hand_made({
      'xl/workbook.xml': workbook('<x:sheet name="S"/>'),
      'xl/worksheets/sheet1.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c r="XFE1"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    expect(() => read_xlsx_sheets('wide.xlsx', bytes)).toThrow('XLSX cell reference XFE1 is outside the worksheet.');
    const widest = hand_made({
      'xl/workbook.xml': workbook('<x:sheet name="S"/>'),
      'xl/worksheets/sheet1.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c r="XFD1"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    expect(read_xlsx_sheets('wide.xlsx', widest)[0]!.headers).toHaveLength(16384);
  });

  test('a relationship id is found under any prefix bound to the relationships namespace, and only there', () => {
    const bytes = hand_made({
      'xl/workbook.xml':
        `<x:workbook ${MAIN} xmlns:o="urn:other"><x:sheets>` +
        '<x:sheet name="Bound" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships" rel:id="rA"/>' +
        '<x:sheet name="Other" o:id="rA"/></x:sheets></x:workbook>',
      'xl/_rels/workbook.xml.rels': '<Relationships><Relationship Id="rA" Target="worksheets/a.xml"/></Relationships>',
      'xl/worksheets/a.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c t="inlineStr"><x:is><x:t>A</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>`,
      'xl/worksheets/sheet2.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c t="inlineStr"><x:is><x:t>B</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>`,
    });
    expect(read_xlsx_sheets('ns.xlsx', bytes).map((sheet) => [sheet.sheetName, sheet.headers])).toEqual([['Bound', ['a']], ['Other', ['b']]]);
  });

  // A small part can open millions of elements or list millions of sheets; what no office
  // program writes is refused before it is held.
  const nested = (depth: number) => `${'<x:e>'.repeat(depth)}${'</x:e>'.repeat(depth)}`;
  const sheetPart = (extra = '') =>
    `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c t="inlineStr"><x:is><x:t>Label</x:t></x:is></x:c></x:row></x:sheetData>${extra}</x:worksheet>`;
  const listing = (count: number, extra = '') =>
    `<x:workbook ${MAIN} ${RELS}><x:sheets>${'<x:sheet r:id="r1"/>'.repeat(count)}</x:sheets>${extra}</x:workbook>`;
  const rels = '<Relationships><Relationship Id="r1" Target="worksheets/one.xml"/></Relationships>';
  test.each<[string, Record<string, string>, number | string]>([
    // The worksheet element is the first level: 128 levels in all are read.
    ['a worksheet nested 128 levels deep', { 'xl/workbook.xml': listing(1), 'xl/worksheets/one.xml': sheetPart(nested(127)) }, 1],
    ['a worksheet nested 129 levels deep', { 'xl/workbook.xml': listing(1), 'xl/worksheets/one.xml': sheetPart(nested(128)) },
      'deep.xlsx could not be read: XLSX part xl/worksheets/one.xml nests its elements more than 128 levels deep.'],
    ['a cell nested too deep', { 'xl/workbook.xml': listing(1), 'xl/worksheets/one.xml': sheetPart().replace('<x:t>Label</x:t>', nested(200)) },
      'deep.xlsx could not be read: XLSX part xl/worksheets/one.xml nests its elements more than 128 levels deep.'],
    ['shared strings nested too deep', { 'xl/workbook.xml': listing(1), 'xl/worksheets/one.xml': sheetPart(), 'xl/sharedStrings.xml': `<x:sst ${MAIN}><x:si>${nested(200)}</x:si></x:sst>` },
      'deep.xlsx could not be read: XLSX part xl/sharedStrings.xml nests its elements more than 128 levels deep.'],
    ['a workbook nested too deep', { 'xl/workbook.xml': listing(1, nested(200)), 'xl/worksheets/one.xml': sheetPart() },
      'deep.xlsx could not be read: XLSX part xl/workbook.xml nests its elements more than 128 levels deep.'],
    ['relationships nested too deep', { 'xl/workbook.xml': listing(1), 'xl/_rels/workbook.xml.rels': `<Relationships>${nested(200)}</Relationships>` },
      'deep.xlsx could not be read: XLSX part xl/_rels/workbook.xml.rels nests its elements more than 128 levels deep.'],
    ['10,000 sheets', { 'xl/workbook.xml': listing(10_000), 'xl/worksheets/one.xml': sheetPart() }, 10_000],
    ['10,001 sheets', { 'xl/workbook.xml': listing(10_001), 'xl/worksheets/one.xml': sheetPart() },
      'deep.xlsx could not be read: its workbook lists more than 10,000 sheets.'],
  ])('%s', (_label, parts, expected) => {
    const bytes = hand_made({ 'xl/_rels/workbook.xml.rels': rels, ...parts });
    if (typeof expected === 'string') {
      // The page's main script reports these with the same sentence: they are no syntax error.
      for (const xmlFailure of ['parser', 'generic'] as const) expect(() => read_xlsx_sheets('deep.xlsx', bytes, { xmlFailure })).toThrow(expected);
    } else {
      expect(read_xlsx_sheets('deep.xlsx', bytes)).toHaveLength(expected);
    }
  });

  test('missing workbook and XML that does not parse', () => {
    expect(() => read_xlsx_sheets('notes.xlsx', hand_made({ 'word/document.xml': '<w/>' }))).toThrow(
      'notes.xlsx is missing an XLSX workbook.',
    );
    const broken = hand_made({ 'xl/workbook.xml': '<workbook><sheets></workbook>' });
    expect(() => read_xlsx_sheets('b.xlsx', broken)).toThrow(/^xl\/workbook\.xml:1:\d+: unexpected close tag/);
    expect(() => read_xlsx_sheets('b.xlsx', broken, { xmlFailure: 'generic' })).toThrow('XLSX XML could not be parsed.');
    // Every part is read as a stream; the parser names the part and the place.
    const brokenSheet = hand_made({
      'xl/workbook.xml': workbook('<x:sheet name="S"/>'),
      'xl/worksheets/sheet1.xml': `<x:worksheet ${MAIN}><x:sheetData><x:row><x:c><x:v>1</x:c></x:row></x:sheetData></x:worksheet>`,
    });
    expect(() => read_xlsx_sheets('b.xlsx', brokenSheet)).toThrow(/^xl\/worksheets\/sheet1\.xml:1:\d+: unexpected close tag/);
    expect(() => read_xlsx_sheets('b.xlsx', brokenSheet, { xmlFailure: 'generic' })).toThrow('XLSX XML could not be parsed.');
  });
});

test.each([
  ['Length (mm)', 'length_mm'],
  ['Qty.', 'qty'],
  ['\uFEFF  Part Name ', 'part_name'],
  ['__Stück--Länge__', 'st_ck_l_nge'],
  ['***', ''],
])('normalize_header(%j) is %j', (text, header) => {
  expect(normalize_header(text)).toBe(header);
});
