import { afterEach, describe, expect, test, vi } from 'vitest';
import { error_answer, import_file, type DrawingReaders, type ImportRequest } from '../../src/lib/import/dispatch';
import { MAX_LIST_TEXT } from '../../src/lib/import/listLimits';
import { shared_string_workbook } from '../fixtures/hostile/lists';

const utf8 = new TextEncoder();

function request(name: string, kind: '1d' | '2d', section: ImportRequest['section'] = 'both', text = 'x'): ImportRequest {
  return { name, bytes: utf8.encode(text), kind, unit: 'mm', section };
}

describe('import dispatch', () => {
  test('drawings go to their readers with the decoded text and the default role', () => {
    const readers: DrawingReaders = {
      linear: vi.fn(() => ({ linearReport: { members: 1 } })),
      sheet: vi.fn(() => ({ report: { shapes: 2 }, nc1Preview: null })),
    };
    for (const extension of ['dxf', 'NC1', 'nc', 'dstv']) {
      expect(import_file(request(`part.${extension}`, '1d', 'both', '\uFEFF0\nSECTION'), readers)).toEqual({
        rows: [], warnings: [], linearReport: { members: 1 },
      });
    }
    expect(readers.linear).toHaveBeenLastCalledWith(expect.objectContaining({ text: '0\nSECTION', extension: 'dstv' }));
    expect(import_file(request('plate.nc1', '2d', 'stock'), readers)).toEqual({
      rows: [], warnings: [], report: { shapes: 2 }, nc1Preview: null,
    });
    expect(readers.sheet).toHaveBeenLastCalledWith(expect.anything(), 'stock');
    import_file(request('plate.dxf', '2d', 'both'), readers);
    expect(readers.sheet).toHaveBeenLastCalledWith(expect.anything(), 'part');
  });

  test('a DSTV file of a sheet task is a list file, which the sheet-task reader does not take', () => {
    const answer = import_file(request('member.dstv', '2d'), {});
    expect(answer).toEqual({ rows: [], warnings: ['member.dstv is not a supported CSV, TSV, TXT, or XLSX file.'] });
  });

  test('bytes may come as a buffer or a plain array; a byte-order mark is dropped', () => {
    const bytes = [0xef, 0xbb, 0xbf, ...utf8.encode('Label,Length,Qty\nA,1,1')];
    for (const form of [bytes, new Uint8Array(bytes).buffer]) {
      const answer = import_file({ name: 'LIST.CSV', bytes: form, kind: '1d', unit: 'mm', section: 'parts' });
      expect(answer).toMatchObject({ rows: [{ section: 'parts', position: 0, data: { label: 'A' } }], warnings: [] });
    }
  });

  test('a sheet task answers parts first, then stock, numbered across both', () => {
    const text = 'type,name,width,height\nstock,S,1,1\npart,P,1,1';
    const answer = import_file(request('l.csv', '2d', 'both', text));
    expect(answer).toMatchObject({
      rows: [{ section: 'parts', position: 0, data: { name: 'P' } }, { section: 'stock', position: 1, data: { name: 'S' } }],
    });
  });

  // A shared string counts in every row that shows it; the rest is made up by one more header.
  test.for([
    { kind: '1d', headers: ['Label', 'Length', 'Qty'], cells: ['1250', '4'] },
    { kind: '2d', headers: ['name', 'width', 'height'], cells: ['600', '400'] },
  ] as const)('the rows of a $kind workbook may hold 64 MiB of text and no more', ({ kind, headers, cells }) => {
    const rows = 64;
    const headerText = headers.join('').length;
    const perRow = Math.floor((MAX_LIST_TEXT - headerText) / rows);
    const shared = 'x'.repeat(perRow - cells.join('').length);
    const rest = MAX_LIST_TEXT - headerText - rows * perRow;
    const read = (extra: number) =>
      import_file({
        name: 'long.xlsx', kind, unit: 'mm', section: 'parts',
        bytes: shared_string_workbook([...headers, 'n'.repeat(extra)], shared, rows, cells),
      });
    expect(read(rest)).toMatchObject({ rows: expect.objectContaining({ length: rows }), warnings: [] });
    expect(() => read(rest + 1)).toThrow(
      'long.xlsx has more than 64 MiB of text in its rows, the limit for a list file. Split it into smaller files.',
    );
  });

  test('failures are answered with the kind of the error and its message', () => {
    expect(error_answer(new Error('CSV is missing a label column.'))).toEqual({ error: 'Error: CSV is missing a label column.' });
    expect(error_answer(new RangeError('offset'))).toEqual({ error: 'RangeError: offset' });
    expect(() => import_file(request('broken.xlsx', '1d'))).toThrow('XLSX file is missing its ZIP directory.');
  });
});

describe('import worker', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  test('posts one answer per request, and failures as text', async () => {
    const scope: { onmessage?: (event: { data: ImportRequest }) => void; postMessage: ReturnType<typeof vi.fn> } = {
      postMessage: vi.fn(),
    };
    vi.stubGlobal('self', scope);
    await import('../../src/workers/import.worker');
    scope.onmessage!({ data: request('l.csv', '1d', 'parts', 'Label,Length,Qty\nA,1,1') });
    scope.onmessage!({ data: request('l.csv', '1d', 'parts', 'Label,Length\nA,1') });
    scope.onmessage!({ data: request('beam.dstv', '1d', 'parts', 'EN\n') });
    expect(scope.postMessage.mock.calls.map(([answer]) => ('error' in answer ? answer.error : answer.rows.length))).toEqual([
      1,
      'Error: CSV is missing a quantity column.',
      'Error: beam.dstv must contain one DSTV member with an ST header. Generic G-code is not supported.',
    ]);
  });

  test('an answer that cannot be handed over is answered as a file that could not be read', async () => {
    const posted: unknown[] = [];
    const scope = {
      onmessage: undefined as ((event: { data: ImportRequest }) => void) | undefined,
      postMessage: vi.fn((answer: unknown) => {
        if ('rows' in (answer as object)) throw new DOMException('Data cannot be cloned, out of memory.', 'DataCloneError');
        posted.push(answer);
      }),
    };
    vi.stubGlobal('self', scope);
    await import('../../src/workers/import.worker');
    scope.onmessage!({ data: request('big.csv', '1d', 'parts', 'Label,Length,Qty\nA,1,1') });
    expect(posted).toEqual([{ error: 'Error: big.csv could not be read: Data cannot be cloned, out of memory.' }]);
  });
});
