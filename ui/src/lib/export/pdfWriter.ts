// A minimal PDF 1.4 writer for the shop documents: pages of rectangles, filled outlines and
// text in the two standard Helvetica fonts. Text goes out in the fonts' WinAnsi encoding, so
// workshop texts such as "Träger", "Ø 40" or "50 × 5" print as typed; the file itself stays
// ASCII (other bytes are written as octal escapes).

export interface PdfPoint {
  x: number;
  y: number;
}

export interface PdfRect {
  x: number;
  y: number;
  width: number;
  height: number;
  lineWidth?: number;
}

export interface PdfPath {
  rings: readonly (readonly PdfPoint[])[];
  fill?: string;
  stroke?: string;
  lineWidth?: number;
}

export interface PdfText {
  x: number;
  y: number;
  text: string;
  size?: number;
  bold?: boolean;
}

/** One page, in points with the origin at the top left and y pointing down. */
export interface PdfPage {
  rects: PdfRect[];
  paths: PdfPath[];
  texts: PdfText[];
}

export function new_page(): PdfPage {
  return { rects: [], paths: [], texts: [] };
}

export const NO_PAGES = 'PDF export requires at least one page.';

// A number that is not finite would break the whole page for a reader; it draws at 0 instead.
// Magnitudes are kept below the point where the number would turn to exponent form.
const LIMIT = 1e15;

/** An integer as is, any other number with two decimals and no trailing zeros. */
export function pdf_number(value: number): string {
  const x = Number.isFinite(value) ? Math.max(-LIMIT, Math.min(LIMIT, value)) : 0;
  if (Number.isInteger(x)) return String(x === 0 ? 0 : x);
  const text = x.toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
  return text === '-0' ? '0' : text;
}

// Code points 0x80–0x9F of WinAnsi that are not Latin-1.
const WIN_ANSI_HIGH: Record<number, number> = {
  0x20ac: 0x80, 0x201a: 0x82, 0x0192: 0x83, 0x201e: 0x84, 0x2026: 0x85, 0x2020: 0x86, 0x2021: 0x87,
  0x02c6: 0x88, 0x2030: 0x89, 0x0160: 0x8a, 0x2039: 0x8b, 0x0152: 0x8c, 0x017d: 0x8e, 0x2018: 0x91,
  0x2019: 0x92, 0x201c: 0x93, 0x201d: 0x94, 0x2022: 0x95, 0x2013: 0x96, 0x2014: 0x97, 0x02dc: 0x98,
  0x2122: 0x99, 0x0161: 0x9a, 0x203a: 0x9b, 0x0153: 0x9c, 0x017e: 0x9e, 0x0178: 0x9f,
};

function win_ansi_byte(code: number): number | null {
  if (code >= 0x20 && code <= 0x7e) return code;
  if (code >= 0xa0 && code <= 0xff) return code;
  return WIN_ANSI_HIGH[code] ?? null;
}

/**
 * The bytes of a text in WinAnsi. A character the encoding lacks is decomposed and stripped of
 * its combining marks ("ő" prints as "o"); whatever still has no byte prints as "?".
 */
export function win_ansi_bytes(text: string): number[] {
  const bytes: number[] = [];
  for (const char of text) {
    const byte = win_ansi_byte(char.codePointAt(0)!);
    if (byte !== null) {
      bytes.push(byte);
      continue;
    }
    for (const part of char.normalize('NFKD')) {
      const code = part.codePointAt(0)!;
      if (code >= 0x300 && code <= 0x36f) continue;
      bytes.push(win_ansi_byte(code) ?? 0x3f);
    }
  }
  return bytes;
}

/** A PDF string body: WinAnsi bytes with backslash and parentheses escaped, bytes above 0x7E in octal. */
export function pdf_string(text: string): string {
  let out = '';
  for (const byte of win_ansi_bytes(text)) {
    if (byte === 0x5c || byte === 0x28 || byte === 0x29) out += `\\${String.fromCharCode(byte)}`;
    else if (byte > 0x7e) out += `\\${byte.toString(8).padStart(3, '0')}`;
    else out += String.fromCharCode(byte);
  }
  return out;
}

function page_content(page: PdfPage, height: number): string {
  const n = pdf_number;
  const lines: string[] = [];
  for (const rect of page.rects) {
    lines.push(`q ${n(rect.lineWidth ?? 0.6)} w 0.7 G ${n(rect.x)} ${n(height - rect.y - rect.height)} ${n(rect.width)} ${n(rect.height)} re S Q`);
  }
  for (const path of page.paths) {
    const rings = path.rings
      .filter((ring) => ring.length > 0)
      .map((ring) => ring.map((p, i) => `${n(p.x)} ${n(height - p.y)} ${i === 0 ? 'm' : 'l'}`).join(' ') + ' h');
    if (rings.length === 0) continue;
    lines.push(`q ${path.fill ?? '0.85 0.9 0.87'} rg ${path.stroke ?? '0.18 0.32 0.27'} RG ${n(path.lineWidth ?? 0.5)} w ${rings.join(' ')} B* Q`);
  }
  for (const text of page.texts) {
    lines.push(`BT /${text.bold ? 'F2' : 'F1'} ${n(text.size ?? 10)} Tf ${n(text.x)} ${n(height - text.y)} Td (${pdf_string(text.text)}) Tj ET`);
  }
  return lines.join('\n');
}

export function write_pdf(width: number, height: number, pages: readonly PdfPage[]): Uint8Array {
  if (pages.length === 0) throw new Error(NO_PAGES);
  const count = pages.length;
  const regular = 3 + 2 * count;
  const bold = regular + 1;
  const parts: string[] = ['%PDF-1.4\n%Trevamorix\n'];
  let length = parts[0]!.length;
  const offsets: number[] = [];
  const object = (body: string) => {
    offsets.push(length);
    const text = `${offsets.length} 0 obj\n${body}\nendobj\n`;
    parts.push(text);
    length += text.length;
  };
  object('<< /Type /Catalog /Pages 2 0 R >>');
  const kids = pages.map((_, k) => `${3 + 2 * k} 0 R`).join(' ');
  object(`<< /Type /Pages /Count ${count} /Kids [${kids}] >>`);
  pages.forEach((page, k) => {
    object(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${pdf_number(width)} ${pdf_number(height)}] ` +
        `/Resources << /Font << /F1 ${regular} 0 R /F2 ${bold} 0 R >> >> /Contents ${4 + 2 * k} 0 R >>`,
    );
    const content = page_content(page, height);
    object(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  object('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  object('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>');
  const xref = length;
  const table = ['xref', `0 ${bold + 1}`, '0000000000 65535 f '];
  for (const offset of offsets) table.push(`${String(offset).padStart(10, '0')} 00000 n `);
  parts.push(`${table.join('\n')}\n`);
  parts.push(`trailer\n<< /Size ${bold + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`);
  // Every character written is ASCII, so characters and bytes are one to one.
  const text = parts.join('');
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}
