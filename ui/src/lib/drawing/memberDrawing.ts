import { append } from '../arrays';
import { parse_dstv_member } from './dstvMember';
import { dxf_drawing_preview } from './dxfPreview';
import { read_dxf_pairs } from './dxfPairs';
import { import_drawing } from './importDrawing';
import { has_unfilled_dimensions, is_annotation_layer, straight_line_candidates } from './memberCandidates';
import { ok, type ImportIssue, type LinearDrawingReport, type MemberItem, type Result } from './types';
import { file_extension } from '../fileNames';
import { unit_factor } from '../units';

const LONGEST_NOTE =
  'Length is the longer overall X/Y span, not the outline perimeter. Select the member\'s length axis or enter its required cut length.';
const ANNOTATION_NOTE =
  'Excluded by default: this layer suggests drawing annotations, bolts, holes, or a section view. Include it only if it represents a required cut.';

/** Members of a DXF drawing or a DSTV member file for a linear task. A DSTV failure is an error. */
export function import_member_drawing(fileName: string, text: string, taskUnit: string): Result<LinearDrawingReport> {
  const extension = file_extension(fileName);
  if (extension === 'nc1' || extension === 'nc' || extension === 'dstv') return parse_dstv_member(fileName, text);
  return ok(dxf_member_report(fileName, text, taskUnit));
}

function dxf_member_report(fileName: string, text: string, taskUnit: string): LinearDrawingReport {
  const size = new TextEncoder().encode(text).length;
  // One reading of the file serves the outlines, the line candidates and the preview.
  const pairs = read_dxf_pairs(text);
  const report = import_drawing({ name: fileName, text, size }, taskUnit, 'part', pairs);
  let issues: ImportIssue[] = report.issues.filter((i) => i.code !== 'unit_assumption');
  const isFileIssue = (issue: ImportIssue) =>
    report.issues.some((f) => f.code === issue.code && f.message === issue.message);
  const items: MemberItem[] = report.items.map((item) => ({
    id: crypto.randomUUID(),
    name: item.name,
    included: true,
    lengthMm: String(Math.max(item.widthMm, item.heightMm)),
    quantity: String(item.quantity),
    basis: 'longest',
    unsupported: item.status === 'unsupported',
    notes: [LONGEST_NOTE, ...item.issues.filter((i) => !isFileIssue(i)).map((i) => i.message)],
    widthMm: item.widthMm,
    heightMm: item.heightMm,
    layerName: item.layerName,
  }));

  const noContour = report.issues.some(
    (i) => i.code === 'parse_failed' && i.message.toLowerCase().includes('no supported closed contour'),
  );
  const onlyAnnotations = items.length > 0 && items.every((i) => is_annotation_layer(i.layerName ?? ''));
  if (onlyAnnotations || (items.length === 0 && noContour)) {
    const lines = straight_line_candidates(fileName, pairs, unit_factor(report.interpretedUnit));
    if (lines.items.length > 0) {
      append(items, lines.items);
      issues = issues.filter((i) => i.code !== 'parse_failed');
      if (lines.ignored.length > 0) {
        issues.push({
          code: 'ignored_entities',
          message: `Unsupported drawing entities were excluded: ${lines.ignored.join(', ')}.`,
          severity: 'warning',
        });
      }
    }
  }

  const unfilled = has_unfilled_dimensions(pairs);
  let excluded = false;
  for (const item of items) {
    const annotation = is_annotation_layer(item.layerName ?? '');
    item.included = !annotation && !unfilled;
    if (annotation) item.notes.unshift(ANNOTATION_NOTE);
    if (!item.included) excluded = true;
  }
  if (unfilled) {
    issues.push({
      code: 'unfilled_dimensions',
      message:
        'This drawing contains unfilled dimensions (such as X/X or ? x ?). Its drawing spans are not verified cut lengths. Enter known cut lengths manually before importing.',
      severity: 'warning',
    });
  }
  if (excluded) {
    issues.push({
      code: 'excluded_candidates',
      message:
        'Drawing candidates are excluded by default when their layer suggests details or the drawing has unfilled dimensions. Review Drawing layers or show excluded drawing items to change the selection.',
      severity: 'warning',
    });
  }
  return {
    schemaVersion: 1,
    fileName,
    sourceFormat: 'dxf',
    interpretedUnit: report.interpretedUnit,
    unitStatus: report.unitStatus,
    detectedUnit: report.detectedUnit,
    fallbackUnit: taskUnit,
    items,
    issues,
    requiresManualLength: unfilled,
    preview: dxf_drawing_preview(pairs),
  };
}
