// Portable project files: one project or job with everything under it, written to and
// read from a file the user picks. The desktop program reads and writes the file itself.
import { choose_open_files, choose_save_path, send_request } from '../../bridge/host';
import { file_name_stem } from '../../lib/fileNames';
import type { Entity } from '../../records/types';

const EXTENSION = 'trevamorix';

/** Null when the user cancelled the save dialog; nothing is sent then. */
export async function export_portable_file(entity: Entity): Promise<string | null> {
  const path = await choose_save_path(`${file_name_stem(entity.name, entity.kind)}.${EXTENSION}`, [EXTENSION]);
  if (path === null) return null;
  await send_request({ type: 'export_portable', entityId: entity.id, path });
  return path;
}

/** The new record's id, or null when no single file was chosen. */
export async function import_portable_file(): Promise<string | null> {
  const chosen = await choose_open_files([EXTENSION, 'json'], false);
  if (typeof chosen !== 'string') return null;
  return send_request<string>({ type: 'import_portable', path: chosen });
}
