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
