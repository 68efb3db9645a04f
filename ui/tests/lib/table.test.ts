import { describe, expect, test } from 'vitest';
import { parse_table, split_fields } from '../../src/lib/import/table';

describe('parse_table', () => {
  test.each([
    ['a,b;c\n1,2;3', 'CSV', ['a', 'b_c']],
    ['a\tb\tc\n1\t2\t3', 'TSV', ['a', 'b', 'c']],
    ['a;b;c\n1;2;3', 'semicolon-separated text', ['a', 'b', 'c']],
    ['a|b|c', 'pipe-separated text', ['a', 'b', 'c']],
    ['name length qty', 'space-separated text', ['name', 'length', 'qty']],
    // A tie goes to the earlier candidate: one comma against one semicolon.
    ['a,b;c', 'CSV', ['a', 'b_c']],
    // Delimiters inside quotes do not vote.
    ['"a;b;c";"d,e"\n"1;2";3', 'semicolon-separated text', ['a_b_c', 'd_e']],
  ])('%j is %s with headers %j', (text, formatLabel, headers) => {
    const table = parse_table(text);
    expect(table.formatLabel).toBe(formatLabel);
    expect(table.headers).toEqual(headers);
  });

  test('quoted fields, doubled quotes, CRLF, blank lines and trimming', () => {
    const table = parse_table('\uFEFFLabel, "Note" ,Qty\r\n\r\n  "Frame, left" , "say ""hi""", 4 \r\n');
    expect(table.hasHeader).toBe(true);
    expect(table.headers).toEqual(['label', 'note', 'qty']);
    expect(table.rows).toEqual([{ values: ['Frame, left', 'say "hi"', '4'], lineNumber: 2 }]);
    expect(table.errors).toEqual([]);
  });

  // Quotes may open and close anywhere in a field; long runs of doubled quotes come back whole.
  test.each([
    ['a, "b,c" ,d', ['a', 'b,c', 'd']],
    ['"x""y""",z', ['x"y"', 'z']],
    ['ab"c,d"e,f', ['abc,de', 'f']],
    ['"open,field', ['open,field']],
    ['"""",,""', ['"', '', '']],
    [`"${'""'.repeat(10_000)}"`, ['"'.repeat(10_000)]],
    [`"${'x""'.repeat(5000)}",1`, ['x"'.repeat(5000), '1']],
  ])('split_fields %#', (line, fields) => {
    expect(split_fields(line, ',')).toEqual(fields);
  });

  test('a first line that reads as data names the columns by position', () => {
    const table = parse_table('Bracket,450,2,,x,y\nPlate,300');
    expect(table.hasHeader).toBe(false);
    expect(table.headers).toEqual(['label', 'length', 'quantity', 'extra', 'column_5', 'column_6']);
    expect(table.rows.map((row) => row.lineNumber)).toEqual([1, 2]);
  });

  test.each([
    ['Bracket,450', false],
    ['Bracket,450,', false],
    ['Bracket,450,2.5', true],
    ['Bracket,-450,2', true],
    [',450,2', true],
    ['Bracket,1e3,2', false],
  ])('first line %j is a header: %s', (line, hasHeader) => {
    expect(parse_table(`${line}\nA,1,1`).hasHeader).toBe(hasHeader);
  });

  test('no line or no data row gives the reader errors', () => {
    expect(parse_table(' \n\r\n')).toMatchObject({ errors: ['Paste or upload at least one table row.'], formatLabel: 'text' });
    expect(parse_table('Label,Length').errors).toEqual(['The table must include at least one data row.']);
  });
});
