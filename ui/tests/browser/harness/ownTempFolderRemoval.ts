// Removes the temporary folder of the running test file (see ownTempFolder.ts).
import { rmSync } from 'node:fs';
import { basename } from 'node:path';

export const OWN_TEMP_PREFIX = 'trevamorix-browser-tests-';

/** Removes the file's own temporary folder, if this process has one; nothing else. */
export function remove_own_temp_folder(): void {
  const own = process.env.TMPDIR;
  if (own !== undefined && basename(own).startsWith(OWN_TEMP_PREFIX)) rmSync(own, { recursive: true, force: true });
}
