import { expect, test } from 'vitest';
import { failure_text } from '../../src/bridge/host';
import { read_with_worker } from '../../src/lib/importDialog/importWorker';

interface DyingWorker {
  onerror: ((event: { message: string; preventDefault(): void }) => void) | null;
  onmessageerror: (() => void) | null;
  terminated: boolean;
}

/** A worker that ends as `end` says as soon as it is sent the file. */
function dying_worker(end: (worker: DyingWorker) => void) {
  const worker = {
    onmessage: null,
    onerror: null,
    onmessageerror: null,
    terminated: false,
    postMessage: () => end(worker),
    terminate: () => {
      worker.terminated = true;
    },
  };
  return worker;
}

const error_event = (message: string) => ({ message, preventDefault: () => undefined });

test.for([
  [
    'with the error it could not catch (running out of memory)',
    (w: DyingWorker) => w.onerror!(error_event('Uncaught RangeError: Array buffer allocation failed')),
    'Uncaught RangeError: Array buffer allocation failed',
  ],
  ['without a reason', (w: DyingWorker) => w.onerror!(error_event('')), 'the import worker stopped without an answer.'],
  [
    'with an answer that cannot be received',
    (w: DyingWorker) => w.onmessageerror!(),
    'the answer of the import worker could not be received.',
  ],
] as const)('a worker that ends %s: the file could not be read, and why', async ([, end, reason]) => {
  const worker = dying_worker(end);
  const request = { name: 'plan.csv', bytes: new Uint8Array(1), kind: '1d', unit: 'mm', section: 'both' } as const;
  const failure = await read_with_worker(request, () => worker as unknown as Worker).catch((error: unknown) => error);
  expect(failure_text(failure)).toBe(`Error: plan.csv could not be read: ${reason}`);
  expect(worker.terminated).toBe(true);
});
