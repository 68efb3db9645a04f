// Folders the tests make for their files. Each is removed when its test file has run, also
// when a test failed (removeTempDirs.ts, a setup file of both suites), so no run leaves
// anything in the system's temporary folder.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const made: string[] = [];

/** A new empty folder in the temporary folder, named `<prefix>-<random>`. */
export function temp_dir(prefix = 'trevamorix-ui'): string {
  const directory = mkdtempSync(join(tmpdir(), `${prefix}-`));
  made.push(directory);
  return directory;
}

/**
 * The environment of a program that must leave the user's home alone (a browser, LibreOffice):
 * `home` stands in for it, with the configuration, cache, data and state folders under it.
 */
export function home_env(home: string): Record<string, string | undefined> {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_STATE_HOME: join(home, '.local', 'state'),
  };
}

export function remove_temp_dirs(): void {
  for (const directory of made.splice(0)) rmSync(directory, { recursive: true, force: true });
}
