import { dstv_face_preview } from './facePreview';
import { import_drawing } from './importDrawing';
import { import_member_drawing } from './memberDrawing';
import type { DrawingImportReport, FacePreview, LinearDrawingReport } from './types';
import { file_extension } from './units';

export type DrawingAnswer =
  | { rows: []; warnings: []; linearReport: LinearDrawingReport }
  | { rows: []; warnings: []; report: DrawingImportReport; nc1Preview?: FacePreview }
  | { error: string };

const LINEAR_DRAWINGS = new Set(['dxf', 'nc1', 'nc', 'dstv']);
const SHEET_DRAWINGS = new Set(['dxf', 'nc', 'nc1']);

/** Whether the import worker hands this file to the drawing import rather than the list readers. */
export function is_drawing_file(name: string, kind: string): boolean {
  const extension = file_extension(name);
  return kind === '1d' ? LINEAR_DRAWINGS.has(extension) : SHEET_DRAWINGS.has(extension);
}

/**
 * The import worker's answer for a drawing: member candidates in a linear task, outlines in a
 * sheet task. `text` is the file decoded as UTF-8 (byte-order mark dropped), `size` its bytes.
 */
export function answer_drawing_import(request: {
  name: string;
  text: string;
  size: number;
  kind: string;
  unit: string;
  section: string;
}): DrawingAnswer {
  if (request.kind === '1d') {
    const result = import_member_drawing(request.name, request.text, request.unit);
    return result.ok ? { rows: [], warnings: [], linearReport: result.value } : { error: `Error: ${result.error}` };
  }
  const report = import_drawing(
    { name: request.name, text: request.text, size: request.size },
    request.unit,
    request.section === 'stock' ? 'stock' : 'part',
  );
  const extension = file_extension(request.name);
  return extension === 'nc' || extension === 'nc1'
    ? { rows: [], warnings: [], report, nc1Preview: dstv_face_preview(request.text) }
    : { rows: [], warnings: [], report };
}
