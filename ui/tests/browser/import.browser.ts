import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe } from 'vitest';
import { HOSTILE_CASES } from '../fixtures/hostile';
import type { ImportSummary } from '../fixtures/hostile/summary';
import { make_import_files, temp_dir } from '../helpers/python';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';

// Lists of workshop size through the page's own import worker in Chromium: the file is read
// through the host and the worker's one answer is summed up in the page.

interface Summary {
  error?: string;
  count?: number;
  first?: unknown;
  last?: unknown;
}

const ROWS = 130_000;

describe.skipIf(!HOST_AVAILABLE)('import worker with 130,000 rows', () => {
  let directory: string;

  beforeAll(() => {
    directory = temp_dir();
    make_import_files(directory, ['large.csv', 'large.xlsx', 'large-members.dxf']);
  }, 180_000);

  test.for([
    ['large.csv', { first: ['Part 1', '500', '1'], last: ['Part 130000', '5499', '4'] }],
    ['large.xlsx', { first: ['Part 1', '500', '1'], last: ['Part 130000', '5499', '4'] }],
    ['large-members.dxf', { first: ['large-members 1', '1000', 'line'], last: ['large-members 130000', '5999', 'line'] }],
  ] as const)('%s imports every row', { timeout: 180_000 }, async ([file, expected], { host, page }) => {
    await page.goto(host.page('__fixtures/index.html'));
    await page.getByRole('heading', { name: 'Export' }).waitFor();
    const summary = await page.evaluate(async (path): Promise<Summary> => {
      const fixture = (window as unknown as {
        fixture: { import_in_worker(path: string, kind: string, section: string): Promise<Record<string, any>> };
      }).fixture;
      const answer = await fixture.import_in_worker(path, '1d', 'parts');
      if ('error' in answer) return { error: answer.error };
      if ('linearReport' in answer) {
        const items = answer.linearReport.items as Array<{ name: string; lengthMm: string; basis: string }>;
        const pick = (i: (typeof items)[number]) => [i.name, i.lengthMm, i.basis];
        return { count: items.length, first: pick(items[0]!), last: pick(items.at(-1)!) };
      }
      const rows = answer.rows as Array<{ data: Record<string, string> }>;
      const pick = (row: (typeof rows)[number]) => [row.data.label, row.data.length, row.data.quantity];
      return { count: rows.length, first: pick(rows[0]!), last: pick(rows.at(-1)!) };
    }, join(directory, file));
    expect(summary).toEqual({ count: ROWS, ...expected });
  });
});

// The hostile import table of tests/importDialog/hostileImports.test.ts, here through Chromium's
// module worker: each file is written for the host to read, as the dialog reads a chosen file.
describe.skipIf(!HOST_AVAILABLE)('hostile files through the import worker', () => {
  let directory: string;

  beforeAll(() => {
    directory = temp_dir();
  });

  afterAll(() => {
    rmSync(directory, { recursive: true, force: true });
  });

  HOSTILE_CASES.forEach((hostile, index) => {
    // Beyond the reader's own bound: writing the file, reading it through the host, opening the page.
    test(hostile.name, { timeout: hostile.timeoutMs + 30_000 }, async ({ host, page }) => {
      // A folder per case: the file's name names the report's items, and several cases share one.
      const folder = join(directory, String(index));
      mkdirSync(folder);
      const path = join(folder, hostile.fileName);
      writeFileSync(path, hostile.bytes());
      await page.goto(host.page('__fixtures/index.html'));
      await page.getByRole('heading', { name: 'Export' }).waitFor();
      const summary = await page.evaluate(([file, kind, section]): Promise<ImportSummary> => {
        const fixture = (window as unknown as {
          fixture: { import_file_summary(path: string, kind: string, section: string): Promise<ImportSummary> };
        }).fixture;
        return fixture.import_file_summary(file, kind, section);
      }, [path, hostile.kind, hostile.section] as const);
      rmSync(folder, { recursive: true, force: true });
      expect(summary).toMatchObject(hostile.expected);
    });
  });
});
