// Trimming and lower-casing that match the desktop program's exactly: White_Space for
// trimming (not the script language's own list, which differs on U+0085 and U+FEFF) and
// the full lower-case mapping with final sigma from the same Unicode tables, with no
// locale and independent of the Unicode version the web view happens to carry.
import { CASED, CASE_IGNORABLE, LOWER_MULTI, LOWER_RUNS, WHITE_SPACE } from './unicodeTables';

const CAPITAL_SIGMA = 0x03a3;
const SMALL_SIGMA = 0x03c3;
const FINAL_SIGMA = 0x03c2;
const ASCII = /^[\x00-\x7f]*$/;

function in_ranges(pairs: readonly number[], code: number): boolean {
  let low = 0;
  let high = pairs.length / 2 - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (code < pairs[middle * 2]!) high = middle - 1;
    else if (code > pairs[middle * 2 + 1]!) low = middle + 1;
    else return true;
  }
  return false;
}

export function is_white_space(code: number): boolean {
  return in_ranges(WHITE_SPACE, code);
}

/** Removes leading and trailing characters with the White_Space property (all lie in one UTF-16 unit). */
export function trim_text(text: string): string {
  let begin = 0;
  let end = text.length;
  while (begin < end && is_white_space(text.charCodeAt(begin))) begin += 1;
  while (end > begin && is_white_space(text.charCodeAt(end - 1))) end -= 1;
  return begin === 0 && end === text.length ? text : text.slice(begin, end);
}

let lowerMap: Map<number, string> | null = null;

function lower_map(): Map<number, string> {
  if (lowerMap) return lowerMap;
  const map = new Map<number, string>();
  for (let i = 0; i < LOWER_RUNS.length; i += 4) {
    const [first, count, stride, delta] = [LOWER_RUNS[i]!, LOWER_RUNS[i + 1]!, LOWER_RUNS[i + 2]!, LOWER_RUNS[i + 3]!];
    for (let k = 0; k < count; k += 1) {
      const code = first + k * stride;
      map.set(code, String.fromCodePoint(code + delta));
    }
  }
  for (let i = 0; i < LOWER_MULTI.length; ) {
    const code = LOWER_MULTI[i]!;
    const length = LOWER_MULTI[i + 1]!;
    map.set(code, String.fromCodePoint(...LOWER_MULTI.slice(i + 2, i + 2 + length)));
    i += 2 + length;
  }
  lowerMap = map;
  return map;
}

// Final_Sigma: a cased letter before the sigma and none after it, case-ignorable
// characters skipped on both sides.
function is_final_sigma(codes: readonly number[], index: number): boolean {
  let casedBefore = false;
  for (let k = index - 1; k >= 0; k -= 1) {
    if (in_ranges(CASE_IGNORABLE, codes[k]!)) continue;
    casedBefore = in_ranges(CASED, codes[k]!);
    break;
  }
  if (!casedBefore) return false;
  for (let k = index + 1; k < codes.length; k += 1) {
    if (in_ranges(CASE_IGNORABLE, codes[k]!)) continue;
    return !in_ranges(CASED, codes[k]!);
  }
  return true;
}

/** Full lower-case mapping without language rules: "İ" becomes "i̇", a word-final "Σ" becomes "ς". */
export function to_lower(text: string): string {
  // Plain ASCII lower-cases the same way everywhere.
  if (ASCII.test(text)) return text.toLowerCase();
  const map = lower_map();
  const codes = Array.from(text, (character) => character.codePointAt(0)!);
  let out = '';
  for (let i = 0; i < codes.length; i += 1) {
    const code = codes[i]!;
    if (code === CAPITAL_SIGMA) {
      out += String.fromCharCode(is_final_sigma(codes, i) ? FINAL_SIGMA : SMALL_SIGMA);
    } else {
      out += map.get(code) ?? String.fromCodePoint(code);
    }
  }
  return out;
}
