// The Node.js version setup asks for: the range in ui/package.json must admit no release that
// a locked build or test tool refuses, and the runtime setup fetches for an older system must
// be inside it.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, expect, test } from 'vitest';

const require = createRequire(import.meta.url);
const root = path.resolve(__dirname, '../../..');
const { satisfies, lowest_versions, required_range } = require(path.join(root, 'scripts/node-check.cjs')) as {
  satisfies: (version: string, range: string) => boolean;
  lowest_versions: (range: string) => string[];
  required_range: (root: string) => string;
};

const json = (file: string) => JSON.parse(readFileSync(path.join(root, file), 'utf8'));

describe('the Node.js version the page needs', () => {
  test.each([
    ['v18.20.4', '^20.19.0 || >=22.12.0', false],
    ['20.18.3', '^20.19.0 || >=22.12.0', false],
    ['20.19.0', '^20.19.0 || >=22.12.0', true],
    ['21.7.3', '^20.19.0 || >=22.12.0', false],
    ['22.12.0', '^20.19.0 || >=22.12.0', true],
    ['25.0.0', '^20.19.0 || >=22.12.0', true],
    ['20.1.0', '20 || >=22', true],
    ['13.7.9', '^13.7', true],
    ['14.0.0', '^13.7', false],
    ['12.22.7', '>=v12.22.7', true],
    ['20.0.0', '>= 20', true],
    ['0.3.5', '^0.2.1', false],
    ['1.2.9', '~1.2.3', true],
    ['1.3.0', '~1.2.3', false],
    ['5.0.0', '>=4 <5', false],
  ])('%s against %s: %s', (version, range, expected) => {
    expect(satisfies(version, range)).toBe(expected);
  });

  test('every release the range admits first satisfies every locked tool', () => {
    const range = required_range(root);
    const lock = json('ui/package-lock.json') as { packages: Record<string, { engines?: { node?: string }; optional?: boolean; os?: string[] }> };
    const refusals: string[] = [];
    for (const version of lowest_versions(range)) {
      for (const [name, entry] of Object.entries(lock.packages)) {
        const wanted = entry.engines?.node;
        // Platform builds for other systems are never installed here.
        if (!wanted || (entry.optional && entry.os && !entry.os.includes('linux'))) continue;
        if (!satisfies(version, wanted)) refusals.push(`${version}: ${name} needs ${wanted}`);
      }
    }
    expect(refusals).toEqual([]);
  });

  test('the runtime setup fetches for an older system is inside the range', () => {
    const runtime = json('scripts/node-runtime/package.json') as { optionalDependencies: Record<string, string> };
    const range = required_range(root);
    for (const version of Object.values(runtime.optionalDependencies)) expect(satisfies(version, range)).toBe(true);
  });
});
