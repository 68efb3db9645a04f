import { describe, expect, test } from 'vitest';
import { failure_message } from '../helpers/failure';
import { choices_template_workbook, read_choices_file } from '../../src/lib/choices/choicesFile';
import { merge_inventory_choices, read_inventory_choices } from '../../src/lib/choices/inventoryChoices';
import { write_xlsx } from '../../src/lib/xlsx/xlsxWriter';
import { shared_string_workbook } from '../fixtures/hostile/lists';

const text = (content: string) => new TextEncoder().encode(content);
const EMPTY = { locations: [], materials: [], grades: [], profiles: [] };

const read_failure = (name: string, bytes: Uint8Array) => failure_message(() => read_choices_file(name, bytes));

describe('choices document', () => {
  test.each([[undefined], [null], ['steel'], [['steel']], [42]])('%j reads as four empty lists', (value) => {
    expect(read_inventory_choices(value)).toEqual(EMPTY);
  });

  test('keeps text elements, trimmed, first of a letter-case pair, and ignores other keys and shapes', () => {
    expect(
      read_inventory_choices({ grades: ['A', ' a ', '', 5, null, 'S355 '], materials: 'steel', extra: ['x'] }),
    ).toEqual({ ...EMPTY, grades: ['A', 'S355'] });
  });

  test('a merge keeps the earlier document’s spelling and appends new values in order', () => {
    const merged = merge_inventory_choices(
      { materials: ['Steel', 'wood'] },
      { materials: ['steel', ' Aluminium ', 'WOOD'], locations: ['Rack 1'] },
      { locations: ['Main store', 'rack 1'] },
    );
    expect(merged).toEqual({ ...EMPTY, materials: ['Steel', 'wood', 'Aluminium'], locations: ['Rack 1', 'Main store'] });
  });
});

describe('choices file', () => {
  test.each([
    [
      'one column named by a header with a blank: each later line is one value, quotes unwrapped',
      'Storage location\r\nRack 1\r\n\r\n"Rack ""B"""\r\n  Rack 1  \n',
      { locations: ['Rack 1', 'Rack "B"'] },
    ],
    [
      'a first line with a delimiter is a table even when its names run together into one column name',
      'material,grade\nsteel,S275\nAluminium,6061\n',
      { materials: ['steel', 'Aluminium'], grades: ['S275', '6061'] },
    ],
    [
      'unknown columns are ignored; the first of two accepted columns wins',
      'Material;Finish;Materials\nMild steel;painted;x\n;raw;y\nmild STEEL;raw;z\n',
      { materials: ['Mild steel'] },
    ],
    [
      'blanks inside values never split columns',
      'Location,Profile\nRack 1,Flat 50 x 5\n',
      { locations: ['Rack 1'], profiles: ['Flat 50 x 5'] },
    ],
  ])('%s', (_, content, found) => {
    expect(read_choices_file('choices.csv', text(content))).toEqual({ ...EMPTY, ...found });
  });

  test.each([
    ['choices.csv', 'Material,Finish\n,painted\n', 'No location, material, grade, or profile values were found.'],
    ['choices.txt', 'Colour,Finish\nred,painted\n', 'Include at least one column named location, material, grade, or profile.'],
    ['choices.tsv', 'Rack A\t5\t2\n', 'Choices imports need a header row.'],
    ['choices.csv', 'location,material\n', 'The table must include at least one data row.'],
    ['choices.csv', '\n \n', 'Paste or upload at least one table row.'],
    ['choices.ods', 'location\nRack 1\n', 'Choose a CSV, TSV, TXT, or XLSX choices file.'],
  ])('%s %j fails with %s', (name, content, message) => {
    expect(read_failure(name, text(content))).toBe(message);
  });

  test('a workbook whose shared string expands past the text limit is refused', () => {
    const workbook = shared_string_workbook(['material'], 'x'.repeat(64 * 1024), 5000, []);
    expect(read_failure('shared.xlsx', workbook)).toBe(
      'shared.xlsx has more than 64 MiB of text in its rows, the limit for a list file. Split it into smaller files.',
    );
  });

  test('a workbook reads every sheet, and the template reads back as its two rows', () => {
    const workbook = write_xlsx([
      { name: 'Racks', headers: ['Store location'], rows: [['Rack 1'], ['Yard']] },
      { name: 'Notes', headers: ['Note'], rows: [['ignored']] },
      { name: 'Steel', headers: ['Section', 'Grade'], rows: [['IPE 200', 'S355'], ['', 's355']] },
    ]);
    expect(read_choices_file('Catalog.XLSX', workbook)).toEqual({
      ...EMPTY,
      locations: ['Rack 1', 'Yard'],
      grades: ['S355'],
      profiles: ['IPE 200'],
    });
    expect(read_choices_file('inventory-choices-sample.xlsx', choices_template_workbook())).toEqual({
      locations: ['Rack 1', 'Sheet store'],
      materials: ['steel', 'Aluminium'],
      grades: ['S275', '6061'],
      profiles: ['ISMB 300', 'channel'],
    });
  });
});
