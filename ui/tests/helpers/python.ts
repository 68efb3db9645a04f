import { execFileSync } from 'node:child_process';
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { home_env, temp_dir } from './tempDirs';

export { temp_dir };

const SCRIPT = join(__dirname, '..', 'fixtures', 'workbooks.py');
const IMPORT_FILES = join(__dirname, '..', 'fixtures', 'import_files.py');

export function make_python_workbooks(directory: string): void {
  execFileSync('/usr/bin/python3', [SCRIPT, 'make', directory], { stdio: 'pipe' });
}

/** Writes the named import fixtures (see import_files.py) into `directory`. */
export function make_import_files(directory: string, names: readonly string[]): void {
  execFileSync('/usr/bin/python3', [IMPORT_FILES, directory, ...names], { stdio: 'pipe' });
}

export interface PythonSheet {
  title: string;
  freezePanes: string | null;
  autoFilter: string | null;
  dimensions: string;
  widths: Record<string, number>;
  rows: { value: unknown; type: string }[][];
  headerBold: boolean[];
  headerFill: (string | null)[];
}

export interface PythonDescription {
  testzip: string | null;
  entries: { name: string; size: number; flags: number; compressType: number; dateTime: number[] }[];
  contents: Record<string, string>;
  sheets?: PythonSheet[];
  creator?: string;
}

/** Writes the files and returns what Python's zipfile and openpyxl read from them, in order. */
export function describe_with_python(files: Record<string, Uint8Array>): PythonDescription[] {
  const directory = temp_dir();
  try {
    const paths = Object.entries(files).map(([name, bytes]) => {
      const path = join(directory, name);
      writeFileSync(path, bytes);
      return path;
    });
    const output = execFileSync('/usr/bin/python3', [SCRIPT, 'describe', ...paths], { encoding: 'utf8', maxBuffer: 64 << 20 });
    return JSON.parse(output) as PythonDescription[];
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

const SOFFICE = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((path) => existsSync(path)) ?? null;

export const has_libreoffice = SOFFICE !== null;

/**
 * Converts the files with LibreOffice (`format` as given to --convert-to) into `directory`.
 * Each call gets its own profile so parallel test files do not share one, and a home of its own
 * for what LibreOffice and its libraries keep beside the profile; both are removed afterwards.
 */
export function libreoffice_convert(paths: readonly string[], format: string, directory: string): void {
  if (!SOFFICE) throw new Error('LibreOffice is not installed');
  const profile = temp_dir('trevamorix-office');
  try {
    execFileSync(
      SOFFICE,
      [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', format, '--outdir', directory, ...paths],
      { stdio: 'pipe', timeout: 120_000, env: home_env(join(profile, 'home')) },
    );
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
}
