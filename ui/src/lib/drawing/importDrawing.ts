import { fnv1a_hex } from '../fnv1a';
import { copy_geometry } from './contours';
import { parse_dstv_plate } from './dstvPlate';
import { parse_dxf_pairs_contours } from './dxfContours';
import { dxf_declared_unit, read_dxf_pairs, type DxfPairs } from './dxfPairs';
import { check_geometry, geometry_hash } from './geometryCheck';
import type {
  DrawingImportReport,
  ImportIssue,
  ImportItem,
  ImportRole,
  LengthUnit,
  ParseOutcome,
  Result,
} from './types';
import { file_extension } from '../fileNames';

export interface DrawingFile {
  name: string;
  text: string;
  /** Size in bytes. */
  size: number;
}

const DSTV_BLOCKS = new Set(['AK', 'IK', 'BO', 'SI', 'PU', 'KO', 'SC', 'TO', 'UE', 'PR', 'KA']);

/** Characters that `String.prototype.trim` removes. */
const TRIMMED = /^[\s\uFEFF\xA0]$/;

function is_trimmed(code: number): boolean {
  return code <= 32 ? code === 32 || (code >= 9 && code <= 13) : code > 127 && TRIMMED.test(String.fromCharCode(code));
}

/** Whether the line from `start` to `end` reads "0" once trimmed; looked at in place, as files hold millions of lines. */
function is_zero_line(text: string, start: number, end: number): boolean {
  let first = start;
  let last = end - 1;
  while (first <= last && is_trimmed(text.charCodeAt(first))) first += 1;
  while (last >= first && is_trimmed(text.charCodeAt(last))) last -= 1;
  return first === last && text.charCodeAt(first) === 48;
}

function count_entities(text: string, dxf: boolean): number {
  let count = 0;
  if (dxf) {
    let previousCounted = false;
    for (let start = 0; start <= text.length; ) {
      const newline = text.indexOf('\n', start);
      const end = newline < 0 ? text.length : newline;
      const counted: boolean = !previousCounted && is_zero_line(text, start, end);
      if (counted) count += 1;
      previousCounted = counted;
      start = end + 1;
    }
    return count;
  }
  for (const line of text.split('\n')) if (DSTV_BLOCKS.has(line.trim().toUpperCase())) count += 1;
  return count;
}

/** The issue a parser warning becomes. */
export function warning_issue(message: string): ImportIssue {
  const lower = message.toLowerCase();
  let code = 'import_warning';
  if (lower.includes('no supported dxf unit declaration')) code = 'unit_assumption';
  else if (['unsupported', 'open polyline', 'corner points', 'no ak block'].some((word) => lower.includes(word))) {
    code = 'source_geometry_review';
  }
  return { code, message, severity: 'warning' };
}

export function item_status(issues: ImportIssue[]): ImportItem['status'] {
  if (issues.some((i) => i.severity === 'error')) return 'unsupported';
  return issues.length > 0 ? 'needs_review' : 'ready';
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/**
 * Reads a DXF or DSTV plate drawing into a report for review. Never fails: failures become
 * issues. A caller that has read the DXF file's pairs already passes them as `dxfPairs`.
 */
export function import_drawing(
  file: DrawingFile,
  taskUnit: string,
  defaultRole: ImportRole,
  dxfPairs?: DxfPairs,
): DrawingImportReport {
  const started = now();
  const dxf = file_extension(file.name) === 'dxf';
  const id = `import-${fnv1a_hex(`${file.name}:${file.size}:${file.text.length}`)}`;
  const pairs = dxf ? (dxfPairs ?? read_dxf_pairs(file.text)) : null;
  const detectedUnit: LengthUnit | null = pairs ? dxf_declared_unit(pairs) : 'mm';
  const issues: ImportIssue[] = [];
  if (!detectedUnit) {
    issues.push({
      code: 'unit_confirmation_required',
      message: `${file.name} does not declare supported units. Confirm the interpreted unit and physical size before adding it.`,
      severity: 'warning',
    });
  }
  let parsed: Result<ParseOutcome>;
  try {
    parsed = pairs
      ? parse_dxf_pairs_contours(file.name, pairs, detectedUnit ?? taskUnit)
      : parse_dstv_plate(file.name, file.text);
  } catch (error) {
    const message = error instanceof Error ? error.message : '';
    parsed = { ok: false, error: message || `${file.name} could not be parsed.` };
  }
  const items: ImportItem[] = [];
  if (!parsed.ok) {
    for (const warning of parsed.warnings ?? []) issues.push(warning_issue(warning));
    issues.push({ code: 'parse_failed', message: parsed.error || `${file.name} could not be parsed.`, severity: 'error' });
  } else {
    for (const warning of parsed.value.warnings) issues.push(warning_issue(warning));
    const seen = new Set<string>();
    parsed.value.parts.forEach((part, index) => {
      const hash = geometry_hash(part.geometry);
      const own = check_geometry(part.geometry);
      const itemIssues = [...own, ...issues];
      if (seen.has(hash)) {
        itemIssues.push({
          code: 'duplicate_contour',
          message: 'This contour duplicates an earlier contour in the file.',
          severity: 'warning',
        });
      }
      seen.add(hash);
      items.push({
        id: `${id}-item-${index + 1}`,
        name: part.name,
        quantity: part.quantity,
        role: defaultRole,
        layerName: part.layerName || '0',
        status: item_status(itemIssues),
        reviewAccepted: itemIssues.length === 0 && detectedUnit !== null,
        // The parsed geometry is the report's own: it serves as the source copy.
        sourceGeometryMm: part.geometry,
        collisionGeometryMm: copy_geometry(part.geometry),
        sourceOriginMm: { x: part.originMm.x, y: part.originMm.y },
        geometryHash: hash,
        widthMm: part.widthMm,
        heightMm: part.heightMm,
        materialCode: part.materialCode,
        grade: part.grade,
        thicknessMm: part.thicknessMm,
        issues: itemIssues,
      });
    });
  }
  let vertexCount = 0;
  for (const item of items) {
    vertexCount += item.collisionGeometryMm.outer.length;
    for (const hole of item.collisionGeometryMm.holes) vertexCount += hole.length;
  }
  return {
    schemaVersion: 1,
    id,
    fileName: file.name,
    sourceFormat: dxf ? 'dxf' : 'nc1',
    defaultRole,
    detectedUnit,
    interpretedUnit: detectedUnit ?? taskUnit,
    unitStatus: detectedUnit ? 'declared' : 'requires_confirmation',
    physicalDimensionsMm:
      items.length === 0
        ? null
        : {
            width: items.reduce((m, i) => Math.max(m, i.widthMm), -Infinity),
            height: items.reduce((m, i) => Math.max(m, i.heightMm), -Infinity),
          },
    items,
    issues,
    statistics: {
      entityCount: count_entities(file.text, dxf),
      vertexCount,
      elapsedMs: Math.max(0, Math.round(now() - started)),
    },
  };
}
