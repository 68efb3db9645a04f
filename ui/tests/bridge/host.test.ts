import { describe, expect, test } from 'vitest';
import { base64_to_bytes } from '../../src/bridge/base64';
import {
  ALL_RECORDS_LIMIT,
  EXPORT_CHUNK_SIZE,
  OUTSIDE_SHELL_NOTICE,
  create_host_bridge,
  failure_text,
  type HostObject,
} from '../../src/bridge/host';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** A host that records every call and answers through `answer`. */
function fake_host(answer: (call: Call) => unknown = () => null) {
  const calls: Call[] = [];
  const host: HostObject = {
    invoke: async (cmd, args = {}) => {
      const call = { cmd, args };
      calls.push(call);
      return answer(call);
    },
    Channel: class {
      constructor(readonly onmessage: (message: unknown) => void) {}
    },
    listen: async () => async () => undefined,
    dialog: {
      open: async (options) => host.invoke('dialog.open', options),
      save: async (options) => host.invoke('dialog.save', options),
    },
    opener: { openUrl: async () => null, openPath: async () => null },
    window: { destroy: async () => null },
    app: { version: async () => '0.1.0' },
    clipboard: { writeText: async () => null },
  };
  return { host, calls };
}

const request_of = (call: Call) => call.args.request as Record<string, unknown>;
const data_requests = (calls: Call[]) => calls.filter((call) => call.cmd === 'command').map(request_of);

describe('data requests', () => {
  test('go out as `command` with the request and come back unchanged', async () => {
    const { host, calls } = fake_host(() => ({ items: [], total: 0 }));
    const bridge = create_host_bridge(host);
    const request = { type: 'entities', kind: 'customer', query: '', offset: 0, limit: ALL_RECORDS_LIMIT };
    expect(await bridge.send_request(request)).toEqual({ items: [], total: 0 });
    expect(calls).toEqual([{ cmd: 'command', args: { request } }]);
    expect(JSON.stringify(calls[0]!.args)).toContain('"limit":9007199254740991');
  });

  test('a refusal becomes an error whose text form is "Error: " and the host text', async () => {
    const { host } = fake_host(() => {
      throw 'Export is no longer active';
    });
    const failure = await create_host_bridge(host).send_request({ type: 'finish_export', exportId: 'x' }).catch((e) => e);
    expect(failure).toBeInstanceOf(Error);
    expect(failure_text(failure)).toBe('Error: Export is no longer active');
  });

  test('outside the desktop every operation fails with the notice and nothing is called', async () => {
    const bridge = create_host_bridge(null);
    expect(bridge.in_desktop_shell).toBe(false);
    await expect(bridge.send_request({ type: 'dashboard' })).rejects.toThrow(OUTSIDE_SHELL_NOTICE);
    await expect(bridge.export_to_file('a.csv', 'x')).rejects.toThrow(OUTSIDE_SHELL_NOTICE);
    await expect(bridge.cancel_optimization('r')).rejects.toThrow(OUTSIDE_SHELL_NOTICE);
    expect(OUTSIDE_SHELL_NOTICE).not.toMatch(/npm|vite|cargo|make/i);
  });
});

describe('run commands', () => {
  test('refusals reach the caller as the bare host text', async () => {
    const { host, calls } = fake_host(() => {
      throw 'An optimization is already running.';
    });
    const bridge = create_host_bridge(host);
    const failure = await bridge
      .start_optimization({ taskId: 't', revision: 3, input: { a: 1 }, onProgress: () => undefined })
      .catch((e) => e);
    expect(failure).toBe('An optimization is already running.');
    expect(failure_text(failure)).toBe('An optimization is already running.');
    expect(calls[0]!.cmd).toBe('start_optimization');
    expect(Object.keys(calls[0]!.args)).toEqual(['taskId', 'revision', 'input', 'onProgress']);
  });

  test('the other three are called by name with the run id', async () => {
    const { host, calls } = fake_host((call) => (call.cmd === 'optimization_preview' ? { sheets: [] } : null));
    const bridge = create_host_bridge(host);
    await bridge.cancel_optimization('r1');
    await bridge.stop_and_keep_optimization('r1');
    expect(await bridge.optimization_preview('r1')).toEqual({ sheets: [] });
    expect(calls).toEqual([
      { cmd: 'cancel_optimization', args: { runId: 'r1' } },
      { cmd: 'stop_and_keep_optimization', args: { runId: 'r1' } },
      { cmd: 'optimization_preview', args: { runId: 'r1' } },
    ]);
  });
});

describe('dialogs', () => {
  test('open and save carry exactly one name filter', async () => {
    const { host, calls } = fake_host((call) => (call.cmd === 'dialog.open' ? ['/a.csv'] : '/out.pdf'));
    const bridge = create_host_bridge(host);
    expect(await bridge.choose_open_files(['csv', 'xlsx'])).toEqual(['/a.csv']);
    await bridge.choose_open_files(['json'], false);
    expect(await bridge.choose_save_path('plan.pdf', ['pdf'])).toBe('/out.pdf');
    expect(calls.map((call) => call.args)).toEqual([
      { multiple: true, filters: [{ name: 'Supported files', extensions: ['csv', 'xlsx'] }] },
      { multiple: false, filters: [{ name: 'Supported files', extensions: ['json'] }] },
      { defaultPath: 'plan.pdf', filters: [{ name: 'File', extensions: ['pdf'] }] },
    ]);
  });

  // A name typed without an extension gets the format's; one with an extension keeps it.
  test.for([
    ['/out/plan', '/out/plan.xlsx'],
    ['/out/plan.', '/out/plan.xlsx'],
    ['/out.d/plan', '/out.d/plan.xlsx'],
    ['/out/plan.xlsx', '/out/plan.xlsx'],
    ['/out/plan.XLSX', '/out/plan.XLSX'],
    ['/out/plan.v2', '/out/plan.v2'],
  ])('the chosen path %s is used as %s', async ([chosen, used]) => {
    const { host } = fake_host(() => chosen);
    expect(await create_host_bridge(host).choose_save_path('Frame.xlsx', ['xlsx'])).toBe(used);
  });

  test('an export is written to the path with the format\'s extension', async () => {
    const { host, calls } = fake_host((call) => {
      if (call.cmd === 'dialog.save') return '/chosen/plan';
      return request_of(call).type === 'begin_export' ? 'export-1' : null;
    });
    expect(await create_host_bridge(host).export_to_file('Frame.csv', 'a,b')).toBe('/chosen/plan.csv');
    expect(data_requests(calls)[0]).toEqual({ type: 'begin_export', path: '/chosen/plan.csv' });
  });
});

describe('chunked export', () => {
  function export_host(options: { refuse?: (request: Record<string, unknown>, index: number) => string | null } = {}) {
    let index = 0;
    return fake_host((call) => {
      if (call.cmd === 'dialog.save') return '/chosen/file.bin';
      const request = request_of(call);
      const refusal = options.refuse?.(request, index++);
      if (refusal) throw refusal;
      return request.type === 'begin_export' ? 'export-1' : null;
    });
  }

  test.for([
    [0, 0],
    [EXPORT_CHUNK_SIZE, 1],
    [EXPORT_CHUNK_SIZE + 1, 2],
  ])('%i bytes are written in %i chunks', async ([length, chunks]) => {
    const { host, calls } = export_host();
    const data = new Uint8Array(length!).map((_, i) => i & 255);
    expect(await create_host_bridge(host).export_to_file('plan.bin', data)).toBe('/chosen/file.bin');
    const requests = data_requests(calls);
    expect(requests.map((request) => request.type)).toEqual([
      'begin_export',
      ...Array(chunks).fill('write_export_chunk'),
      'finish_export',
    ]);
    expect(requests[0]).toEqual({ type: 'begin_export', path: '/chosen/file.bin' });
    const written = requests
      .filter((request) => request.type === 'write_export_chunk')
      .map((request) => base64_to_bytes(request.base64 as string));
    expect(written.map((chunk) => chunk.length)).toEqual(
      chunks === 2 ? [EXPORT_CHUNK_SIZE, 1] : chunks === 1 ? [EXPORT_CHUNK_SIZE] : [],
    );
    expect(Buffer.compare(Buffer.concat(written), data)).toBe(0);
  });

  test('text is written as UTF-8 and a character split by a chunk boundary arrives whole', async () => {
    const { host, calls } = export_host();
    const text = 'a'.repeat(EXPORT_CHUNK_SIZE - 1) + 'ø€';
    await create_host_bridge(host).export_to_file('notes.txt', text);
    const chunks = data_requests(calls)
      .filter((request) => request.type === 'write_export_chunk')
      .map((request) => base64_to_bytes(request.base64 as string));
    expect(chunks).toHaveLength(2);
    expect(new TextDecoder('utf-8', { fatal: true }).decode(Buffer.concat(chunks)) === text).toBe(true);
  });

  test('the filter takes the text after the last dot, or the whole name', async () => {
    for (const [name, extension] of [
      ['plan.final.pdf', 'pdf'],
      ['README', 'README'],
    ]) {
      const { host, calls } = export_host();
      await create_host_bridge(host).export_to_file(name!, '');
      expect(calls[0]!.args).toEqual({ defaultPath: name, filters: [{ name: 'File', extensions: [extension] }] });
    }
  });

  test('a refused chunk is followed by exactly one cancel and its own error is raised', async () => {
    const { host, calls } = export_host({
      refuse: (request, index) =>
        request.type === 'write_export_chunk' && index === 2
          ? 'No space left on device (os error 28)'
          : request.type === 'cancel_export'
            ? 'Export is no longer active'
            : null,
    });
    const failure = await create_host_bridge(host)
      .export_to_file('big.bin', new Uint8Array(EXPORT_CHUNK_SIZE * 3))
      .catch((e) => e);
    expect(failure_text(failure)).toBe('Error: No space left on device (os error 28)');
    expect(data_requests(calls).map((request) => request.type)).toEqual([
      'begin_export',
      'write_export_chunk',
      'write_export_chunk',
      'cancel_export',
    ]);
    expect(data_requests(calls)[3]).toEqual({ type: 'cancel_export', exportId: 'export-1' });
  });

  test('a refused finish is cancelled too; a refused begin has nothing to cancel', async () => {
    const finish = export_host({ refuse: (request) => (request.type === 'finish_export' ? 'Export is closed' : null) });
    await expect(create_host_bridge(finish.host).export_to_file('a.csv', 'x')).rejects.toThrow('Export is closed');
    expect(data_requests(finish.calls).at(-1)).toEqual({ type: 'cancel_export', exportId: 'export-1' });

    const begin = export_host({ refuse: (request) => (request.type === 'begin_export' ? 'Permission denied' : null) });
    await expect(create_host_bridge(begin.host).export_to_file('a.csv', 'x')).rejects.toThrow('Permission denied');
    expect(data_requests(begin.calls).map((request) => request.type)).toEqual(['begin_export']);
  });

  test('a cancelled save dialog sends nothing and answers null', async () => {
    const { host, calls } = fake_host(() => null);
    expect(await create_host_bridge(host).export_to_file('plan.pdf', 'x')).toBeNull();
    expect(calls.map((call) => call.cmd)).toEqual(['dialog.save']);
  });
});
