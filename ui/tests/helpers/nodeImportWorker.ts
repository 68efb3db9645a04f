// The page's import worker as Node runs it: the worker script is built by Vite as one module,
// as for the page, and runs in a thread of its own behind the page's Worker interface, so the
// page's own code (`read_with_worker`) starts it, reads its answer and sees it die.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Worker as ThreadWorker, type ResourceLimits } from 'node:worker_threads';
import { build, type Rolldown } from 'vite';
import { temp_dir } from './python';

const ENTRY = join(__dirname, '..', '..', 'src', 'workers', 'import.worker.ts');

/** Builds the import worker once and answers the path of a module that runs it in a thread. */
export async function build_import_worker(): Promise<string> {
  const directory = temp_dir();
  const built = (await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: ENTRY, formats: ['es'], fileName: 'import.worker' },
    },
  })) as Rolldown.RolldownOutput[];
  const chunk = built[0]!.output.find((item) => item.type === 'chunk' && item.isEntry) as Rolldown.OutputChunk;
  const worker = join(directory, 'import.worker.mjs');
  writeFileSync(worker, chunk.code);
  // The worker script talks to `self`, as in a browser.
  const thread = join(directory, 'thread.mjs');
  writeFileSync(
    thread,
    [
      "import { parentPort } from 'node:worker_threads';",
      'const scope = { onmessage: null, postMessage: (message) => parentPort.postMessage(message) };',
      'globalThis.self = scope;',
      `await import(${JSON.stringify(pathToFileURL(worker).href)});`,
      // The port keeps what the page sent until it is listened to.
      'parentPort.on("message", (data) => scope.onmessage({ data }));',
    ].join('\n'),
  );
  return thread;
}

interface WorkerLike {
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message: string; preventDefault(): void }) => void) | null;
  onmessageerror: (() => void) | null;
  postMessage(message: unknown): void;
  terminate(): void;
}

/**
 * A factory for `read_with_worker`: each worker is a thread running the built script. A thread
 * that fails or ends without being terminated is reported as a browser reports a worker error.
 */
export function node_worker_factory(thread: string, resourceLimits?: ResourceLimits): () => Worker {
  return () => {
    const worker = new ThreadWorker(thread, { resourceLimits });
    let ended = false;
    const like: WorkerLike = {
      onmessage: null,
      onerror: null,
      onmessageerror: null,
      postMessage: (message) => worker.postMessage(message),
      terminate: () => {
        ended = true;
        void worker.terminate();
      },
    };
    const report = (message: string) => {
      if (ended) return;
      ended = true;
      like.onerror?.({ message, preventDefault: () => undefined });
    };
    worker.on('message', (data) => like.onmessage?.({ data }));
    worker.on('messageerror', () => like.onmessageerror?.());
    worker.on('error', (error) => report(`${error.name}: ${error.message}`));
    worker.on('exit', () => report(''));
    return like as unknown as Worker;
  };
}
