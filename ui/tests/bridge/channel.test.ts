// @vitest-environment jsdom
// The desktop's bridge script with a transport of the test's own: progress messages of
// a run reach the page's handler in the host's order, whatever order they arrive in.
import { expect, test } from 'vitest';
import { create_host_bridge, type HostObject, type Progress } from '../../src/bridge/host';
import { BRIDGE_SCRIPT } from './bridgeScript';

interface HostEvents {
  deliver(channel: string, index: number, message: unknown): void;
}
test('channel messages that arrive out of order are delivered in sequence order', async () => {
  const sent: { cmd: string; args: string }[] = [];
  Object.assign(window, {
    __TREVAMORIX_TRANSPORT__: async (message: { cmd: string; args: string }) => {
      sent.push(message);
      return JSON.stringify({ ok: { id: 'run-1', status: 'running' } });
    },
  });
  window.eval(BRIDGE_SCRIPT);
  const globals = window as unknown as { __TREVAMORIX__: HostObject; __TREVAMORIX_HOST_EVENTS__: HostEvents };
  const bridge = create_host_bridge(globals.__TREVAMORIX__);
  const seen: string[] = [];
  const run = await bridge.start_optimization({
    taskId: 't1',
    revision: 2,
    input: {},
    onProgress: (progress: Progress) => seen.push(progress.phase + ':' + progress.elapsedMs),
  });
  expect(run).toEqual({ id: 'run-1', status: 'running' });

  const args = JSON.parse(sent[0]!.args) as { onProgress: { __channel: string } };
  const channel = args.onProgress.__channel;
  const progress = (phase: string, elapsedMs: number) => ({ runId: 'run-1', phase, elapsedMs, label: '' });
  const { deliver } = globals.__TREVAMORIX_HOST_EVENTS__;
  deliver(channel, 2, progress('running', 1000));
  deliver(channel, 1, progress('running', 500));
  expect(seen).toEqual([]);
  deliver(channel, 0, progress('running', 0));
  deliver('another:1', 3, progress('complete', 9));
  deliver(channel, 4, progress('complete', 1600));
  deliver(channel, 3, progress('running', 1500));
  expect(seen).toEqual(['running:0', 'running:500', 'running:1000', 'running:1500', 'complete:1600']);
});
