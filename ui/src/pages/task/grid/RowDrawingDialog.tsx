import { FaceViewer } from '../../../components/drawing/FaceViewer';
import { row_faces, source_badge } from '../../../lib/drawing/rowFaces';
import { row_name } from '../../../lib/task/gridColumns';
import type { TaskRow } from '../../../records/types';
import { Modal } from '../../../widgets';

/** The badge a row's drawing is named by: "NC1", "DXF", or "Drawing" without a known source. */
export function drawing_badge(data: Record<string, unknown>): string {
  return source_badge(data) ?? 'Drawing';
}

/** "<badge> · <row name>": the saved drawing of a row, in millimetres for NC1 members. */
export function RowDrawingDialog({ row, onClose }: { row: TaskRow; onClose: () => void }) {
  const badge = drawing_badge(row.data);
  const name = row_name(row.data);
  return (
    <Modal title={`${badge} · ${name}`} onClose={onClose} wide>
      <FaceViewer name={name} faces={row_faces(row.data)} unit={badge === 'NC1' ? 'mm' : undefined} />
    </Modal>
  );
}
