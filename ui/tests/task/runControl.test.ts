// The run control's bookkeeping with the host's answers scripted: which source ends a run,
// how often the task is reloaded, the texts failures show and how applied locks are stored.
// Runs against the real core and worker program are in the browser suite.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, test } from 'vitest';
import type { DataRequest, Progress, StartOptimization } from '../../src/bridge/host';
import type { BuildAnswer } from '../../src/lib/solverInput/buildInput';
import { TaskEditor } from '../../src/lib/task/editor';
import { create_recovery_store } from '../../src/lib/task/recoveryStore';
import { DRAWING_CHANGES_BEFORE_OPTIMIZING, RunControl, type RunControlDependencies } from '../../src/lib/task/runControl';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Run, TaskSnapshot } from '../../src/records/types';
import { FakeHost, until } from './fakeHost';

const opened: { editor: TaskEditor; control: RunControl }[] = [];
afterEach(() => {
  for (const { editor, control } of opened.splice(0)) {
    control.close();
    editor.close();
  }
});

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function run(id: string, status: string): Run {
  return { id, taskId: 'task-1', revision: 0, kind: '2d', status, summary: null, metadata: null, error: null, createdAt: '2026-03-01T10:00:00Z' };
}

interface Script {
  kind?: '1d' | '2d';
  settings?: Record<string, unknown>;
  /** Called with the progress handler before the start is answered (or instead of answering). */
  start?: (args: StartOptimization) => Promise<unknown>;
  build?: (snapshot: TaskSnapshot) => Promise<BuildAnswer>;
  runStatus?: () => string;
  preview?: (runId: string) => Promise<unknown>;
  stopAndKeep?: () => Promise<unknown>;
}

async function open_control(script: Script = {}) {
  const kind = script.kind ?? '2d';
  const host = new FakeHost({ kind, settings: script.settings ?? default_task_settings(kind) });
  const log: DataRequest[] = [];
  const snapshots: TaskSnapshot[] = [];
  let started = 0;
  const request = async <T>(req: DataRequest): Promise<T> => {
    log.push(req);
    if (req.type === 'run') return run(String(req.runId), script.runStatus?.() ?? 'running') as T;
    const answer = await host.request<T>(req);
    if (req.type === 'snapshot') snapshots.push(answer as TaskSnapshot);
    return answer;
  };
  const editor = new TaskEditor(host.task.id, { request, store: create_recovery_store(new IDBFactory()), autosaveMs: 60_000 });
  const deps: RunControlDependencies = {
    request,
    start_optimization: script.start ?? (async () => run('r1', 'running')),
    cancel_optimization: async () => null,
    stop_and_keep_optimization: script.stopAndKeep ?? (async () => null),
    optimization_preview: script.preview ?? (async () => null),
    build_input: script.build ?? (async () => ({ input: { schemaVersion: 1 } as never, droppedLocks: [] })),
    onStarted: () => {
      started += 1;
    },
    runPollMs: 20,
    previewPollMs: 40,
  };
  const control = new RunControl(editor, deps);
  opened.push({ editor, control });
  editor.open();
  control.open();
  await until(() => editor.state.task !== null && log.some((req) => req.type === 'runs'));
  // Only the reloads that follow from here count.
  log.splice(0);
  return { host, editor, control, log, snapshots, started: () => started };
}

const reloads = (log: DataRequest[]) => log.filter((req) => req.type === 'runs').length;

describe('run control', () => {
  test('a final message that comes before the start is answered ends the run once', async () => {
    let progress: ((message: Progress) => void) | null = null;
    const { control, log, started } = await open_control({
      start: async (args) => {
        progress = args.onProgress;
        args.onProgress({ runId: 'r1', phase: 'running', elapsedMs: 0, label: 'Searching' });
        args.onProgress({ runId: 'r1', phase: 'failed', elapsedMs: 12, label: 'Failed' });
        await sleep(30);
        return run('r1', 'failed');
      },
    });
    await control.optimize();
    expect(control.state).toMatchObject({ activeRunId: null, preparing: false, progress: { phase: 'failed' } });
    expect(started()).toBe(1);
    await sleep(120);
    // One reload, from the final message; no poll follows a run that has ended.
    expect(reloads(log)).toBe(1);
    expect(log.filter((req) => req.type === 'run')).toEqual([]);
    // A late repeat of the final message changes nothing.
    progress!({ runId: 'r1', phase: 'failed', elapsedMs: 13, label: 'Failed' });
    await sleep(10);
    expect(reloads(log)).toBe(1);
  });

  test('the run poll ends a run whose final message never comes; preview answers for an older run are dropped', async () => {
    let status = 'running';
    const previews: ((value: unknown) => void)[] = [];
    const { control, log } = await open_control({
      runStatus: () => status,
      preview: () => new Promise((resolve) => previews.push(resolve)),
    });
    await control.optimize();
    expect(control.state.activeRunId).toBe('r1');
    expect(control.state.progress).toEqual({ runId: 'r1', phase: 'running', elapsedMs: 0, label: 'Preparing optimization' });
    await until(() => previews.length > 0);
    previews.shift()!({ sheets: [], solver: { searchTimeMs: 1500 } });
    await sleep(0);
    expect(control.state.preview).toEqual({ sheets: [], solver: { searchTimeMs: 1500 } });

    await sleep(60);
    status = 'completed';
    await until(() => control.state.activeRunId === null);
    for (const resolve of previews) resolve({ sheets: ['late'] });
    await sleep(80);
    expect(control.state.preview).toEqual({ sheets: [], solver: { searchTimeMs: 1500 } });
    expect(reloads(log)).toBe(1);
    const polls = log.filter((req) => req.type === 'run').length;
    await sleep(80);
    expect(log.filter((req) => req.type === 'run').length).toBe(polls);
  });

  test('a run found running at opening is followed by polls alone', async () => {
    let status = 'running';
    const { control, log } = await open_control({ runStatus: () => status });
    control.follow('r7');
    expect(control.state).toMatchObject({ activeRunId: 'r7', progress: null });
    await until(() => log.some((req) => req.type === 'run' && req.runId === 'r7'));
    status = 'cancelled';
    await until(() => control.state.activeRunId === null);
    // Once ended on this page, the same run found again in an old list is not followed.
    control.follow('r7');
    expect(control.state.activeRunId).toBeNull();
  });

  test.each([
    ['the builder refuses', { build: async () => ({ error: 'Error: Add at least one part.' }) }, 'Error: Add at least one part.'],
    ['the builder cannot start', { build: async () => Promise.reject(new Error('worker script failed to load')) }, 'worker script failed to load'],
    ['the host refuses the start', { start: async () => Promise.reject('An optimization is already running.') }, 'An optimization is already running.'],
  ])('when %s, the banner shows the text as it came and nothing is followed', async (_name, script, text) => {
    const { control, editor, started } = await open_control(script as Script);
    await control.optimize();
    expect(editor.state.error).toBe(text);
    expect(control.state).toMatchObject({ activeRunId: null, preparing: false });
    expect(started()).toBe(0);
  });

  test('unapplied drawing changes stop Optimize before anything is saved, but not an apply', async () => {
    const { control, editor, log } = await open_control();
    editor.setLayoutDirty(true);
    await control.optimize();
    expect(editor.state.error).toBe(DRAWING_CHANGES_BEFORE_OPTIMIZING);
    expect(log.filter((req) => req.type === 'snapshot')).toEqual([]);
    await control.optimize({ sheetInstanceId: 'S-1', entries: [] });
    expect(editor.state.error).toBe('');
    expect(control.state.activeRunId).toBe('r1');
  });

  test('applied locks replace those of their sheet, an empty apply clears its sheet, and the input is built from the saved list', async () => {
    const entry = (sheet: string, part: string) => ({ sheetDefinitionId: 'S', placement: { sheetInstanceId: sheet, partInstanceId: part, extra: [1, { kept: true }] } });
    const settings = { ...default_task_settings('2d'), lockedPlacements: [entry('S-1', 'a-1'), entry('S-2', 'b-1'), entry('S-1', 'c-1')] };
    const { control, editor, snapshots } = await open_control({ settings, start: async () => run('r1', 'completed') });
    const moved = entry('S-1', 'a-1');
    moved.placement.extra = [2];
    await control.optimize({ sheetInstanceId: 'S-1', entries: [moved as never] });
    expect(snapshots.at(-1)!.task.settings).toMatchObject({ lockedPlacements: [entry('S-2', 'b-1'), moved] });

    await control.optimize({ sheetInstanceId: 'S-2', entries: [] });
    expect((editor.state.task!.settings as { lockedPlacements: unknown[] }).lockedPlacements).toEqual([moved]);
    expect(snapshots.at(-1)!.task.settings).toMatchObject({ lockedPlacements: [moved] });
    // Each apply is one undoable change of the rules.
    editor.undo();
    expect((editor.state.task!.settings as { lockedPlacements: unknown[] }).lockedPlacements).toEqual([entry('S-2', 'b-1'), moved]);
  });

  test('a refused stop-and-keep makes the button usable again and shows the host\'s sentence', async () => {
    const refusal = 'Wait for the first validated layout before stopping and keeping it.';
    const { control, editor } = await open_control({ stopAndKeep: async () => Promise.reject(refusal) });
    await control.optimize();
    control.stopAndKeep();
    expect(control.state.stopping).toBe(true);
    await until(() => !control.state.stopping);
    expect(editor.state.error).toBe(refusal);
    expect(control.state.activeRunId).toBe('r1');
  });

  test('the locks a build left out are named in the notice', async () => {
    const { control } = await open_control({
      build: async () => ({
        input: { schemaVersion: 1 } as never,
        droppedLocks: [{ partName: 'Rib', partInstanceId: 'rib-2', sheetInstanceId: 'S-1', reason: 'the part has changed shape or size' }],
      }),
    });
    await control.optimize();
    expect(control.state.notice).toBe(
      'Locked placements left out of this run, so the search places these parts freely: Rib (rib-2) on S-1: the part has changed shape or size.',
    );
  });
});
