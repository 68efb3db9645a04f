// A setup file of the browser suite. Everything a test file makes in the temporary folder (its
// own folders, Playwright's artifacts, Chromium's profile and sockets) goes into one folder of
// the file's own, removed when the file has run: also when a test failed and left a browser
// running, whose files Playwright would otherwise leave behind.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll } from 'vitest';
import { OWN_TEMP_PREFIX, remove_own_temp_folder } from './ownTempFolderRemoval';

process.env.TMPDIR = mkdtempSync(join(tmpdir(), OWN_TEMP_PREFIX));

afterAll(() => remove_own_temp_folder({ while_browser_may_run: true }));
