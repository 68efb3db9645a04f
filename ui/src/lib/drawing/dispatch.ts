import { dstv_face_preview } from './facePreview';
import { import_drawing } from './importDrawing';
import { import_member_drawing } from './memberDrawing';
import type { DrawingImportReport, FacePreview, ImportRole, LinearDrawingReport } from './types';
import { file_extension } from './units';

/** What the import worker knows of a drawing file: the request, the UTF-8 text (no byte-order mark) and the bytes. */
export interface DrawingFileInput {
  request: { name: string; unit: string };
  text: string;
  bytes: { length: number };
}

/**
 * The drawing readers of the import worker. Each returns the answer's extra keys; a failure is
 * thrown, and the worker answers it as "Error: " followed by the message.
 */
export const drawing_readers = {
  /** Member drawings of a linear task: DXF candidates, DSTV member headers. */
  linear(file: DrawingFileInput): { linearReport: LinearDrawingReport } {
    const result = import_member_drawing(file.request.name, file.text, file.request.unit);
    if (!result.ok) throw new Error(result.error);
    return { linearReport: result.value };
  },
  /** Outlines of a sheet task: DXF contours and DSTV plates, with the face preview of NC files. */
  sheet(file: DrawingFileInput, defaultRole: ImportRole): { report: DrawingImportReport; nc1Preview?: FacePreview } {
    const { name, unit } = file.request;
    const report = import_drawing({ name, text: file.text, size: file.bytes.length }, unit, defaultRole);
    const extension = file_extension(name);
    return extension === 'nc' || extension === 'nc1' ? { report, nc1Preview: dstv_face_preview(file.text) } : { report };
  },
};

export type DrawingAnswer =
  | { rows: []; warnings: []; linearReport: LinearDrawingReport }
  | { rows: []; warnings: []; report: DrawingImportReport; nc1Preview?: FacePreview }
  | { error: string };

/** A whole worker answer for one drawing request, for callers without the list dispatch. */
export function answer_drawing_import(request: {
  name: string;
  text: string;
  size: number;
  kind: string;
  unit: string;
  section: string;
}): DrawingAnswer {
  const file = { request, text: request.text, bytes: { length: request.size } };
  try {
    if (request.kind === '1d') return { rows: [], warnings: [], ...drawing_readers.linear(file) };
    return { rows: [], warnings: [], ...drawing_readers.sheet(file, request.section === 'stock' ? 'stock' : 'part') };
  } catch (error) {
    return { error: `Error: ${error instanceof Error ? error.message : String(error)}` };
  }
}
