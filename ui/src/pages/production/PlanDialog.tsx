import { PieceDrawing } from '../../components/piece/PieceDrawing';
import { planned_stock_label, short_piece_id, type ProductionPiece } from '../../lib/production/production';
import type { Task } from '../../records/types';
import { Modal } from '../../widgets';

/** The cutting plan of one production piece, read only. */
export function PlanDialog({ row, task, onClose }: { row: ProductionPiece; task: Task; onClose: () => void }) {
  return (
    <Modal title={`Cutting plan: ${row.taskName}`} wide onClose={onClose}>
      <div className="modal-form">
        <p className="cell-sub">
          {planned_stock_label(row.payload)} / {row.lotName} / {short_piece_id(row.pieceId)}
        </p>
        <PieceDrawing piece={row.payload} task={task} />
        <div className="modal-actions">
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
