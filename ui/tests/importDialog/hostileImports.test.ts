// The hostile import table in Node: every case through the page's own import worker, built as
// for the page and run in a thread of its own. Chromium runs the same table in
// tests/browser/hostileImports.browser.ts.
import { beforeAll, describe, expect, test } from 'vitest';
import { HOSTILE_CASES } from '../fixtures/hostile';
import { import_summary } from '../fixtures/hostile/summary';
import { build_import_worker, node_worker_factory } from '../helpers/nodeImportWorker';

describe('hostile files through the import worker', () => {
  let thread: string;

  beforeAll(async () => {
    thread = await build_import_worker();
  });

  for (const hostile of HOSTILE_CASES) {
    test(hostile.name, { timeout: hostile.timeoutMs }, async () => {
      const request = { name: hostile.fileName, bytes: hostile.bytes(), kind: hostile.kind, unit: 'mm', section: hostile.section };
      expect(await import_summary(request, node_worker_factory(thread))).toMatchObject(hostile.expected);
    });
  }
});
