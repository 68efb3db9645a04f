// Runs bench/importChild.ts, one import in a process of its own, so that each import's peak
// memory is its own.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';
import { temp_dir } from '../tests/helpers/tempDirs';

export interface Figures {
  ms: number;
  peakMb: number;
  summary?: string;
  cells?: number;
}

/** importChild.ts bundled with the libraries it uses into a temporary folder; the path of the bundle. */
export async function bundle_import_child(): Promise<string> {
  const out = temp_dir('trevamorix-bench');
  await build({
    configFile: false,
    logLevel: 'warn',
    // The bundle runs from a temporary folder, so the libraries go into it.
    ssr: { noExternal: true },
    build: {
      ssr: join(__dirname, 'importChild.ts'),
      outDir: out,
      emptyOutDir: true,
      rolldownOptions: { output: { entryFileNames: 'importChild.mjs' } },
    },
  });
  return join(out, 'importChild.mjs');
}

/**
 * Runs one import in a child process; a child that fails (out of memory, say) is reported with
 * its last words, and one that has not answered after `limitMs` is stopped and reported so.
 */
export async function run_import_child(child: string, path: string, name: string, kind: string, limitMs = Infinity): Promise<Figures> {
  const started = performance.now();
  const process_ = spawn(process.execPath, [child, path, name, kind], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  process_.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
  process_.stderr.on('data', (chunk: Buffer) => (stderr = (stderr + chunk.toString()).slice(-4000)));
  // The child's own figure is exact; while it runs, its high-water mark is polled so that a
  // child that dies still leaves one.
  let polledMb = 0;
  const poll = setInterval(() => {
    try {
      const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${process_.pid}/status`, 'utf8'));
      if (hwm) polledMb = Math.max(polledMb, Number(hwm[1]) / 1024);
    } catch {
      // The child has just ended.
    }
  }, 50);
  let stopped = false;
  const stop = Number.isFinite(limitMs)
    ? setTimeout(() => {
        stopped = true;
        process_.kill('SIGKILL');
      }, limitMs)
    : null;
  const status = await new Promise<number | null>((resolve) => process_.on('close', resolve));
  clearInterval(poll);
  if (stop) clearTimeout(stop);
  if (status === 0) return JSON.parse(stdout.trim().split('\n').pop()!) as Figures;
  if (stopped) {
    return { ms: performance.now() - started, peakMb: polledMb, summary: `no answer within ${(limitMs / 1000).toFixed(0)} s; stopped` };
  }
  const reason = stderr.split('\n').find((text) => /FATAL ERROR|Error/.test(text)) ?? `exit status ${status}`;
  return { ms: performance.now() - started, peakMb: polledMb, summary: `failed: ${reason.trim()}` };
}
