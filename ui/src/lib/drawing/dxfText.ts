const FORMAT_CODES = new Set(['A', 'C', 'F', 'H', 'Q', 'T', 'W', 'a', 'c', 'f', 'h', 'q', 't', 'w']);
const DROPPED_CODES = new Set(['L', 'l', 'O', 'o', 'K', 'k']);
const PERCENT_CODES: Record<string, string> = { d: '°', p: '±', c: 'Ø', u: '', o: '' };

/** DXF text with its control codes resolved: special characters, line breaks, stacked fractions. */
export function decode_dxf_text(text: string): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const ch = text[i] as string;
    if (ch === '%' && text[i + 1] === '%' && i + 2 < text.length) {
      const replacement = PERCENT_CODES[(text[i + 2] as string).toLowerCase()];
      if (replacement !== undefined) {
        out += replacement;
        i += 3;
        continue;
      }
    }
    if (ch === '{' || ch === '}') {
      i += 1;
      continue;
    }
    if (ch === '\\' && i + 1 < text.length) {
      const code = text[i + 1] as string;
      if ((code === 'U' || code === 'u') && text[i + 2] === '+' && /^[0-9a-fA-F]{4}$/.test(text.slice(i + 3, i + 7))) {
        out += String.fromCodePoint(parseInt(text.slice(i + 3, i + 7), 16));
        i += 7;
        continue;
      }
      if (code === 'P') {
        out += '\n';
        i += 2;
        continue;
      }
      if (code === '~') {
        out += ' ';
        i += 2;
        continue;
      }
      if (code === 'S') {
        const end = text.indexOf(';', i + 2);
        const content = end < 0 ? text.slice(i + 2) : text.slice(i + 2, end);
        out += content.replace(/[\^#]/g, '/');
        i = end < 0 ? text.length : end + 1;
        continue;
      }
      if (FORMAT_CODES.has(code)) {
        const end = text.indexOf(';', i + 2);
        i = end < 0 ? text.length : end + 1;
        continue;
      }
      if (DROPPED_CODES.has(code)) {
        i += 2;
        continue;
      }
      if (code === '\\' || code === '{' || code === '}') {
        out += code;
        i += 2;
        continue;
      }
    }
    out += ch;
    i += 1;
  }
  return out;
}
