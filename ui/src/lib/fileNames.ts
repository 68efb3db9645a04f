/** The text after a file name's last dot, lower-cased; empty when there is none. */
export function file_extension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The file name without its last extension; a leading dot belongs to the stem. */
export function file_stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? name : name.slice(0, dot);
}

/** The last part of a chosen path after its last "/" or "\", or `fallback` when that is empty. */
export function path_file_name(path: string, fallback: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1) || fallback;
}

/**
 * A name made fit to propose as a file name: every run of characters other than letters,
 * digits, ".", "_" and "-" becomes one "-" ("A/B 12" gives "A-B-12"), so a slash in a
 * record's name cannot turn the proposal into a folder path. An empty name gives `fallback`.
 */
export function file_name_stem(name: string, fallback: string): string {
  if (name === '') return fallback;
  return name.replace(/[^\p{L}\p{N}._-]+/gu, '-');
}

/**
 * A path chosen in a save dialog, with `extension` added when its file name has none: a name
 * typed without one ("plan") would otherwise be written so, and the file would not open as what
 * it is. A name that has an extension of its own keeps it.
 */
export function with_extension(path: string, extension: string): string {
  if (extension === '' || file_extension(path_file_name(path, '')) !== '') return path;
  return path.endsWith('.') ? `${path}${extension}` : `${path}.${extension}`;
}
