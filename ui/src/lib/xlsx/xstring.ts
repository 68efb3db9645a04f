// Workbook text may hold characters as escapes: "_x" + four hexadecimal digits + "_" stands for
// that UTF-16 code unit, and "_x005F_" for an underscore, which is how a text that itself reads
// like an escape is written.

const ESCAPE = /_x([0-9A-Fa-f]{4})_/g;
const ESCAPED_LOOKALIKE = /_(?=x[0-9A-Fa-f]{4}_)/g;

/** The text with its escapes decoded in one pass from the left: what one escape gives is never decoded again. */
export function decode_xstring(text: string): string {
  if (!text.includes('_x')) return text;
  return text.replace(ESCAPE, (_escape, hex: string) => String.fromCharCode(Number.parseInt(hex, 16)));
}

/** The text written so that `decode_xstring` gives it back: the underscore of every lookalike is escaped. */
export function encode_xstring(text: string): string {
  if (!text.includes('_x')) return text;
  return text.replace(ESCAPED_LOOKALIKE, '_x005F_');
}
