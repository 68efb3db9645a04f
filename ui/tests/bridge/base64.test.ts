import { expect, test } from 'vitest';
import { base64_to_bytes, bytes_to_base64 } from '../../src/bridge/base64';

const text = (value: string) => new TextEncoder().encode(value);

test.for([
  ['', ''],
  ['f', 'Zg=='],
  ['fo', 'Zm8='],
  ['foo', 'Zm9v'],
  ['foob', 'Zm9vYg=='],
  ['fooba', 'Zm9vYmE='],
  ['foobar', 'Zm9vYmFy'],
])('RFC 4648 vector %j', ([plain, encoded]) => {
  expect(bytes_to_base64(text(plain!))).toBe(encoded);
  expect(base64_to_bytes(encoded!)).toEqual(text(plain!));
});

test('every byte value and the +/ alphabet round-trip', () => {
  const bytes = Uint8Array.from({ length: 256 }, (_, i) => 255 - i);
  const encoded = bytes_to_base64(bytes);
  expect(encoded).toBe(Buffer.from(bytes).toString('base64'));
  expect(base64_to_bytes(encoded)).toEqual(bytes);
});

test('several megabytes encode and decode without exhausting the call stack', () => {
  const bytes = new Uint8Array(5 * 1024 * 1024 + 1).map((_, i) => (i * 31) & 255);
  const encoded = bytes_to_base64(bytes);
  expect(encoded === Buffer.from(bytes).toString('base64')).toBe(true);
  expect(Buffer.compare(base64_to_bytes(encoded), bytes)).toBe(0);
});

test.for(['Zg=', 'Zg', 'Z===', 'Zm9v!A==', 'Zg==Zg==', 'Zm 9v', '=Zm9'])('malformed text %j is refused', (bad) => {
  expect(() => base64_to_bytes(bad)).toThrow('Invalid Base64 text.');
});
