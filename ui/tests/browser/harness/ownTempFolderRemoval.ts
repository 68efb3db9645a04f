// Removes the temporary folder of the running test file (see ownTempFolder.ts).
import { rmSync } from 'node:fs';
import { basename } from 'node:path';

export const OWN_TEMP_PREFIX = 'trevamorix-browser-tests-';

/**
 * Removes the file's own temporary folder, if this process has one; nothing else. A browser that
 * is still closing writes its profile meanwhile, so a removal that finds new entries is tried
 * again for a while; `while_browser_may_run` lets one that still fails pass quietly, because the
 * file's browser removes the folder once more after it has closed.
 */
export function remove_own_temp_folder({ while_browser_may_run = false } = {}): void {
  const own = process.env.TMPDIR;
  if (own === undefined || !basename(own).startsWith(OWN_TEMP_PREFIX)) return;
  try {
    rmSync(own, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    if (!while_browser_may_run) throw error;
  }
}
