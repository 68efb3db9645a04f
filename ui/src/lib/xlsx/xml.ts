/** The text without the characters XML 1.0 cannot hold (most control characters, lone surrogates). */
export function drop_xml_forbidden(text: string): string {
  return text.replace(/[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu, '');
}

const NEEDS_ESCAPE = /[&<>"'\u0000-\u0008\u000B\u000C\u000E-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/;

/** Text for an XML document: forbidden characters dropped, so user text never breaks the file. */
export function escape_xml(text: string): string {
  // Most cells need nothing done; one scan finds those.
  if (!NEEDS_ESCAPE.test(text)) return text;
  return drop_xml_forbidden(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}
