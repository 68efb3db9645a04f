/** Text of a list file, and the warning when it had to be read as something other than UTF-8. */
export interface DecodedText {
  text: string;
  warning: string | null;
}

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });
const utf16 = new TextDecoder('utf-16le');

// Windows-1252 is ISO-8859-1 except for 0x80–0x9F, which hold printable characters (€, ‚, „, …, –,
// —, ™, Š, Ž, š, ž, Ÿ and quotes); the five unassigned bytes stay as their C1 code points. Not
// every script engine's decoder for the label "windows-1252" makes that distinction.
const HIGH_CONTROLS = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021, 0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];
const WINDOWS_1252 = Uint16Array.from({ length: 256 }, (_, byte) =>
  byte >= 0x80 && byte < 0xa0 ? HIGH_CONTROLS[byte - 0x80]! : byte,
);

function decode_windows_1252(bytes: Uint8Array): string {
  const units = new Uint16Array(bytes.length);
  for (let i = 0; i < bytes.length; i += 1) units[i] = WINDOWS_1252[bytes[i]!]!;
  return utf16.decode(units);
}

function without_bom(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/**
 * Reads a list file as UTF-8. Spreadsheet programs on Windows often save CSV in the Windows-1252
 * code page; such a file is not valid UTF-8, and reading it as UTF-8 would turn every accented
 * letter into a replacement character without a word. It is read as Windows-1252 instead, and
 * the user is told.
 */
export function decode_list_text(fileName: string, bytes: Uint8Array): DecodedText {
  try {
    return { text: without_bom(strictUtf8.decode(bytes)), warning: null };
  } catch {
    return {
      text: decode_windows_1252(bytes),
      warning: `${fileName} is not valid UTF-8 text; it was read as Windows-1252.`,
    };
  }
}
