// The desktop's bridge script, as the window runs it.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BRIDGE_SCRIPT = readFileSync(path.join(here, '../../../desktop/shell/bridge/host_bridge.js'), 'utf8');
