import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export function fixture(name: string): string {
  return readFileSync(join(__dirname, 'fixtures', name), 'utf8');
}

export function fixture_file(name: string): { name: string; text: string; size: number } {
  const text = fixture(name);
  return { name, text, size: Buffer.byteLength(text, 'utf8') };
}
