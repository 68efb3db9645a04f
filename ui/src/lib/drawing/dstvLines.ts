import { strip_bom } from './dxfPairs';

export function dstv_lines(text: string): string[] {
  return strip_bom(text).split('\n').map((line) => line.replace(/\r$/, ''));
}

export function is_comment(line: string): boolean {
  return line.trim().startsWith('**');
}

const BLOCK_NAMES = new Set(['ST', 'EN', 'BO', 'SI', 'AK', 'IK', 'PU', 'KO', 'SC', 'TO', 'UE', 'PR', 'KA']);

/** Whether a trimmed line names a DSTV block (any case). */
export function is_block_name(line: string): boolean {
  const upper = line.trim().toUpperCase();
  return BLOCK_NAMES.has(upper) || /^[EBSAPKI][0-9]$/.test(upper);
}

/**
 * The header fields after the ST line, trimmed, with comment lines left out (a comment after
 * ST must not shift the fields). Field 1 is index 0.
 */
export function dstv_header_fields(lines: string[], stIndex: number, count: number): string[] {
  const fields: string[] = [];
  for (let i = stIndex + 1; i < lines.length && fields.length < count; i += 1) {
    const line = lines[i] as string;
    if (is_comment(line)) continue;
    fields.push(line.trim());
  }
  return fields;
}
