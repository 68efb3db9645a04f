import { dstv_face_preview } from './facePreview';
import { dstv_lines, is_comment } from './dstvLines';
import { fail, ok, type LinearDrawingReport, type Result } from './types';
import { file_stem } from '../fileNames';

const MEMBER_CODES = new Set(['I', 'U', 'L', 'M', 'R', 'B', 'C', 'CC', 'T', 'SO']);
const UNSIGNED_DECIMAL = /^\+?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A DSTV member file's header as one member whose length the header states. */
export function parse_dstv_member(fileName: string, text: string): Result<LinearDrawingReport> {
  const lines = dstv_lines(text);
  const starts = lines.flatMap((line, index) => (line.trim().toUpperCase() === 'ST' ? [index] : []));
  if (starts.length !== 1) {
    return fail(`${fileName} must contain one DSTV member with an ST header. Generic G-code is not supported.`);
  }
  const st = starts[0] as number;
  const en = lines.findIndex((line, index) => index > st && line.trim().toUpperCase() === 'EN');
  if (en < 0) return fail(`${fileName} is incomplete: the DSTV EN marker is missing.`);
  const fields = lines
    .slice(st + 1, en)
    .filter((line) => !is_comment(line))
    .map((line) => line.trim());
  const field = (n: number) => fields[n - 1] ?? '';
  if (fields.length < 9 || !MEMBER_CODES.has(field(8).toUpperCase())) {
    return fail(`${fileName} does not have a supported standard DSTV member header.`);
  }
  const quantityText = field(6);
  const quantity = Number(quantityText);
  if (!/^\d+$/.test(quantityText) || !Number.isSafeInteger(quantity) || quantity < 1) {
    return fail(`${fileName} has an invalid member quantity.`);
  }
  const profile = field(7);
  if (profile === '') return fail(`${fileName} has no profile in its DSTV header.`);
  const tokens = field(9)
    .split(/[\s,]+/)
    .filter((token) => token !== '');
  // An empty length field states no length at all; it is refused like a malformed one.
  if (tokens.length === 0 || tokens.some((token) => !UNSIGNED_DECIMAL.test(token))) {
    return fail('The DSTV length field is invalid. Use a standard DSTV header.');
  }
  const lengths = tokens.map(Number);
  if (lengths.some((value) => !Number.isFinite(value) || value <= 0)) {
    return fail('The DSTV length must be positive and finite.');
  }
  if (lengths.length > 2) return fail(`${fileName} has an ambiguous DSTV length field.`);
  const notes = ['Length comes from the DSTV member header. Review any end-cut or saw allowances before adding it.'];
  if (lengths.length === 2) {
    notes.push(
      `Two header lengths were found (${lengths[0]} / ${lengths[1]} mm); the longer value is selected. Review the required blank length.`,
    );
  }
  return ok({
    schemaVersion: 1,
    fileName,
    sourceFormat: 'dstv',
    interpretedUnit: 'mm',
    unitStatus: 'declared',
    detectedUnit: 'mm',
    items: [
      {
        id: crypto.randomUUID(),
        name: field(4) || file_stem(fileName),
        included: true,
        lengthMm: String(Math.max(...lengths)),
        quantity: quantityText,
        basis: 'header',
        unsupported: false,
        notes,
        headerLengthsMm: lengths,
        grade: field(5),
        profile,
      },
    ],
    issues: [],
    nc1Preview: dstv_face_preview(text),
  });
}
