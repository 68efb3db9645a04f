// Workbook text may hold characters as escapes: "_x" + four hexadecimal digits + "_" stands for
// that UTF-16 code unit, and "_x005F_" for an underscore, which is how a text that itself reads
// like an escape is written.

const ESCAPE = /_x([0-9A-Fa-f]{4})_/g;
/** What may need escaping: characters XML cannot hold, CR (a parser reads it as LF), surrogates, "_x". */
const MAYBE_ESCAPED = /[\u0000-\u0008\u000B-\u001F\uD800-\uDFFF\uFFFE\uFFFF]|_x/;
const HEX_DIGIT = /^[0-9A-Fa-f]$/;

/** The text with its escapes decoded in one pass from the left: what one escape gives is never decoded again. */
export function decode_xstring(text: string): string {
  if (!text.includes('_x')) return text;
  return text.replace(ESCAPE, (_escape, hex: string) => String.fromCharCode(Number.parseInt(hex, 16)));
}

function is_high_surrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function is_low_surrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Whether the code unit at `index` is written as an escape: XML cannot hold it, or it is CR. */
function escaped_at(text: string, index: number): boolean {
  const code = text.charCodeAt(index);
  if (Number.isNaN(code)) return false;
  if (code < 0x20) return code !== 0x09 && code !== 0x0a;
  if (is_high_surrogate(code)) return !is_low_surrogate(text.charCodeAt(index + 1));
  if (is_low_surrogate(code)) return !is_high_surrogate(text.charCodeAt(index - 1));
  return code === 0xfffe || code === 0xffff;
}

/**
 * Whether the underscore at `index` would begin an escape in the written text: "x", four hex
 * digits, then an underscore or a character whose escape begins with one.
 */
function starts_lookalike(text: string, index: number): boolean {
  if (text[index + 1] !== 'x') return false;
  for (let digit = index + 2; digit < index + 6; digit += 1) {
    if (!HEX_DIGIT.test(text[digit] ?? '')) return false;
  }
  return text[index + 6] === '_' || escaped_at(text, index + 6);
}

function escape_unit(code: number): string {
  return `_x${code.toString(16).toUpperCase().padStart(4, '0')}_`;
}

/**
 * The text written so that `decode_xstring` gives it back and XML can hold it: characters XML
 * cannot hold and CR become escapes, and the underscore of every lookalike is escaped. A text
 * with none of these is returned as it is.
 */
export function encode_xstring(text: string): string {
  if (!MAYBE_ESCAPED.test(text)) return text;
  let written = '';
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index]!;
    if (escaped_at(text, index)) written += escape_unit(text.charCodeAt(index));
    else if (char === '_' && starts_lookalike(text, index)) written += escape_unit(0x5f);
    else written += char;
  }
  return written;
}
