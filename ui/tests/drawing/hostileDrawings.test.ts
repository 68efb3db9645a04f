// The hostile drawings through the page's import worker script in Node: the worker module runs
// here against a stand-in for its global scope and answers each file once. Chromium runs the
// same cases in tests/browser/hostileDrawings.browser.ts.
import { beforeAll, describe, expect, test } from 'vitest';
import type { ImportRequest } from '../../src/lib/import/dispatch';
import { DRAWING_CASES, summarize_drawing_answer } from '../fixtures/hostile/drawings';

const scope = {
  onmessage: null as ((event: { data: ImportRequest }) => void) | null,
  answers: [] as unknown[],
  postMessage(message: unknown) {
    this.answers.push(message);
  },
};

describe('hostile drawings through the import worker', () => {
  // Files are made before the tests, so that each test's time bound is the worker's alone.
  const files = new Map<string, Uint8Array>();

  beforeAll(async () => {
    Object.assign(globalThis, { self: scope });
    await import('../../src/workers/import.worker');
    for (const hostile of DRAWING_CASES) files.set(hostile.name, hostile.bytes());
  }, 120_000);

  for (const hostile of DRAWING_CASES) {
    test(hostile.name, { timeout: hostile.timeoutMs }, () => {
      const bytes = files.get(hostile.name) as Uint8Array;
      const request: ImportRequest = { name: hostile.fileName, bytes, kind: hostile.kind, unit: 'mm', section: hostile.section };
      scope.answers.length = 0;
      scope.onmessage?.({ data: request });
      expect(scope.answers).toHaveLength(1);
      expect(summarize_drawing_answer(scope.answers[0] as Record<string, unknown>)).toMatchObject(hostile.expected);
    });
  }
});
