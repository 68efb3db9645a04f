// @vitest-environment jsdom
// The desktop's bridge script with the window's script-message handler: the program sends
// each answer's envelope as the reply's error text, and the engine rejects the page's
// message with an Error carrying it.
import { expect, test } from 'vitest';
import type { HostObject } from '../../src/bridge/host';
import { BRIDGE_SCRIPT } from './bridgeScript';

type Settle = (message: { cmd: string; args: string }) => Promise<unknown>;
let settle: Settle = () => Promise.resolve(undefined);
Object.assign(window, { webkit: { messageHandlers: { trevamorix: { postMessage: (m: never) => settle(m) } } } });
window.eval(BRIDGE_SCRIPT);
const host = (window as unknown as { __TREVAMORIX__: HostObject }).__TREVAMORIX__;

const carried = (text: string) => () => Promise.reject(new Error(text));

test.each([
  ['an answer', carried('{"ok":{"id":"run-1","rows":[1,2]}}'), { ok: { id: 'run-1', rows: [1, 2] } }],
  ['an answer of null', carried('{"ok":null}'), { ok: null }],
  ['a refusal', carried('{"err":"command nope not found"}'), { err: 'command nope not found' }],
  ['text in many scripts', carried('{"ok":"Überstand – 余料 ✓"}'), { ok: 'Überstand – 余料 ✓' }],
  ["the engine's own failure", carried('The page is gone'), { err: 'The page is gone' }],
  ['a rejection without an Error', () => Promise.reject('{"err":"plain"}'), { err: 'plain' }],
  ['an envelope as a value', () => Promise.resolve('{"ok":7}'), { ok: 7 }],
] as [string, Settle, { ok?: unknown; err?: unknown }][])('%s reaches invoke', async (_, how, expected) => {
  settle = how;
  const outcome = await host.invoke('command', { request: { type: 'info' } }).then(
    (ok: unknown) => ({ ok }),
    (err: unknown) => ({ err }),
  );
  expect(outcome).toEqual(expected);
});

test('the call reaches the handler as command and JSON arguments', async () => {
  const sent: { cmd: string; args: string }[] = [];
  settle = (message) => {
    sent.push(message);
    return carried('{"ok":"0.1.0"}')();
  };
  await expect(host.app.version()).resolves.toBe('0.1.0');
  expect(sent).toEqual([{ cmd: 'app.version', args: '{}' }]);
});
