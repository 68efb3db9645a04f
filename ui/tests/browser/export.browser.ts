import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { describe } from 'vitest';
import { HOST_AVAILABLE, expect, test } from './harness/fixtures';
import type { TestHost } from './harness/testhost';

const CHUNK = 524_288;

// The same bytes the fixture page writes for { bytes: n }.
function patterned_bytes(length: number): Buffer {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i += 1) bytes[i] = (i * 7 + 3) & 255;
  return bytes;
}

async function open_export_page(host: TestHost, page: Page) {
  await page.goto(host.page('__fixtures/index.html?view=export'));
  await page.getByRole('heading', { name: 'Export' }).waitFor();
}

function run_export(page: Page, name: string, data: string | { bytes: number }) {
  return page.evaluate(
    ([fileName, content]) =>
      (
        window as unknown as { fixture: { export_to_file(n: string, d: unknown): Promise<string | null | undefined> } }
      ).fixture.export_to_file(fileName, content),
    [name, data] as const,
  );
}

describe.skipIf(!HOST_AVAILABLE)('export through the bridge', () => {
  test.for([
    [0, 0],
    [CHUNK, 1],
    [CHUNK + 1, 2],
  ])('%i bytes take %i chunk writes and land in the chosen file', async ([length, chunks], { host, page }) => {
    const target = path.join(host.dataHome, `export-${length}.bin`);
    await host.dialogs({ save: [target] });
    await open_export_page(host, page);
    expect(await run_export(page, 'plan.bin', { bytes: length! })).toBe(target);

    const requests = await host.requests();
    expect(requests.map((request) => request.type)).toEqual([
      'begin_export',
      ...Array(chunks).fill('write_export_chunk'),
      'finish_export',
    ]);
    const save = (await host.calls()).find((call) => call.cmd === 'dialog.save');
    expect(save?.args).toEqual({ defaultPath: 'plan.bin', filters: [{ name: 'File', extensions: ['bin'] }] });
    expect(Buffer.compare(readFileSync(target), patterned_bytes(length!))).toBe(0);
    expect(readdirSync(host.dataHome).filter((name) => name.endsWith('.partial'))).toEqual([]);
  });

  test('text crossing a chunk boundary inside a character arrives intact', async ({ host, page }) => {
    const target = path.join(host.dataHome, 'notes.txt');
    await host.dialogs({ save: [target] });
    await open_export_page(host, page);
    const text = 'x'.repeat(CHUNK - 2) + '€ø and more';
    expect(await run_export(page, 'notes.txt', text)).toBe(target);
    expect(readFileSync(target, 'utf8') === text).toBe(true);
  });

  test('a refused second chunk is cancelled once, leaves no file and shows the chunk’s error', async ({ host, page }) => {
    const target = path.join(host.dataHome, 'refused.bin');
    await host.dialogs({ save: [target] });
    await host.refuse({ cmd: 'command', type: 'write_export_chunk', skip: 1 }, 'No space left on device (os error 28)');
    await open_export_page(host, page);
    expect(await run_export(page, 'refused.bin', { bytes: 3 * CHUNK })).toBeUndefined();

    const requests = await host.requests();
    expect(requests.map((request) => request.type)).toEqual([
      'begin_export',
      'write_export_chunk',
      'write_export_chunk',
      'cancel_export',
    ]);
    const exportId = requests[1]!.exportId;
    expect(requests[3]).toEqual({ type: 'cancel_export', exportId });
    expect(await page.getByRole('alert').innerText()).toBe('Error: No space left on device (os error 28)');
    expect(existsSync(target)).toBe(false);
    expect(readdirSync(host.dataHome).filter((name) => name.endsWith('.partial'))).toEqual([]);
  });

  test('a cancelled save dialog sends no request and shows nothing', async ({ host, page }) => {
    await host.dialogs({ save: [null] });
    await open_export_page(host, page);
    expect(await run_export(page, 'plan.pdf', 'content')).toBeNull();
    expect(await host.requests()).toEqual([]);
    expect(await page.getByRole('alert').count()).toBe(0);
  });
});
