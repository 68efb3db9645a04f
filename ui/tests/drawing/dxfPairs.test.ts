import { describe, expect, test } from 'vitest';
import { read_dxf_pairs } from '../../src/lib/drawing/dxfPairs';

describe('read_dxf_pairs', () => {
  test('reads code lines as trimmed integers within 32 bits, in place or as text alike', () => {
    // The reading as written down: split into lines, two at a time, trimmed.
    const reference = (text: string) => {
      const lines = text.replace(/^\uFEFF/, '').split('\n');
      const codes: number[] = [];
      const values: string[] = [];
      for (let i = 0; i + 1 < lines.length; i += 2) {
        const code = lines[i]!.trim();
        if (!/^[+-]?\d+$/.test(code)) continue;
        const number = Number(code);
        if (!Number.isSafeInteger(number) || number < -2147483648 || number > 2147483647) continue;
        codes.push(number | 0);
        values.push(lines[i + 1]!.trim());
      }
      return { codes, values };
    };
    const tokens = ['0', '10', ' 20', '007', '+5', '-3', '-0', '999999999', '2147483647', '2147483648', '-2147483649',
      '1e3', '1.5', '', ' ', '\r', '8\r', '\t42\t', '\u00a010', '10\u3000', 'LINE', 'x', '12345678901234567890'];
    let seed = 11;
    const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    for (let run = 0; run < 300; run += 1) {
      const lines = Array.from({ length: Math.floor(next() * 12) }, () => tokens[Math.floor(next() * tokens.length)]!);
      const text = (next() < 0.2 ? '\uFEFF' : '') + lines.join('\n') + (next() < 0.5 ? '\n' : '');
      const pairs = read_dxf_pairs(text);
      expect({ codes: Array.from(pairs.codes), values: pairs.values }, JSON.stringify(text)).toEqual(reference(text));
      expect(pairs.length).toBe(pairs.values.length);
    }
  });
});
