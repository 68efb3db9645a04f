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
