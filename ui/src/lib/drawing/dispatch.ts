import { dstv_face_preview } from './facePreview';
import { import_drawing } from './importDrawing';
import { import_member_drawing } from './memberDrawing';
import type { DrawingImportReport, FacePreview, ImportRole, LinearDrawingReport } from './types';
import type { DrawingReaders, ImportFile } from '../import/dispatch';

/**
 * The drawing readers of the import worker. Each returns the answer's extra keys; a failure is
 * thrown, and the worker answers it as "Error: " followed by the message.
 */
export const drawing_readers = {
  /** Member drawings of a linear task: DXF candidates, DSTV member headers. */
  linear(file: ImportFile): { linearReport: LinearDrawingReport } {
    const result = import_member_drawing(file.request.name, file.text, file.request.unit);
    if (!result.ok) throw new Error(result.error);
    return { linearReport: result.value };
  },
  /** Outlines of a sheet task: DXF contours and DSTV plates, with the face preview of NC files. */
  sheet(file: ImportFile, defaultRole: ImportRole): { report: DrawingImportReport; nc1Preview?: FacePreview } {
    const { name, unit } = file.request;
    const report = import_drawing({ name, text: file.text, size: file.bytes.length }, unit, defaultRole);
    return file.extension === 'nc' || file.extension === 'nc1' ? { report, nc1Preview: dstv_face_preview(file.text) } : { report };
  },
} satisfies DrawingReaders;
