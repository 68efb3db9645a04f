import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe } from 'vitest';
import { DRAWING_CASES, type DrawingSummary } from '../fixtures/hostile/drawings';
import { temp_dir } from '../helpers/python';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';

// The hostile drawings of tests/drawing/hostileDrawings.test.ts through Chromium's module worker:
// each file is written for the host to read, as the import dialog reads a chosen file, and the
// worker's answer is summed up in the page (a million-vertex report stays there).

describe.skipIf(!HOST_AVAILABLE)('hostile drawings through the import worker', () => {
  let directory: string;

  beforeAll(() => {
    directory = temp_dir();
  });

  afterAll(() => {
    rmSync(directory, { recursive: true, force: true });
  });

  for (const hostile of DRAWING_CASES) {
    // Beyond the worker's own bound: writing the file, reading it through the host, opening the page.
    test(hostile.name, { timeout: hostile.timeoutMs + 30_000 }, async ({ host, page }) => {
      // A folder per case: several cases share a file name, which names the report's items.
      const folder = join(directory, String(DRAWING_CASES.indexOf(hostile)));
      mkdirSync(folder);
      const path = join(folder, hostile.fileName);
      writeFileSync(path, hostile.bytes());
      await page.goto(host.page('__fixtures/index.html'));
      await page.getByRole('heading', { name: 'Export' }).waitFor();
      const summary = await page.evaluate(async ([file, kind, section]): Promise<DrawingSummary> => {
        const fixture = (window as unknown as {
          fixture: { import_in_worker(path: string, kind: string, section: string): Promise<Record<string, any>> };
        }).fixture;
        const answer = await fixture.import_in_worker(file, kind, section);
        if (typeof answer.error === 'string') return { error: answer.error };
        const report = answer.report ?? answer.linearReport;
        return {
          items: report.items.length,
          firstItems: report.items.slice(0, 20).map((item: Record<string, any>) => ({
            name: item.name,
            ...(item.status === undefined ? {} : { status: item.status }),
            issues: (item.issues ?? []).map((issue: { code: string }) => issue.code),
          })),
          issues: report.issues.map((issue: { code: string }) => issue.code),
        };
      }, [path, hostile.kind, hostile.section] as const);
      expect(summary).toMatchObject(hostile.expected);
    });
  }
});
