import { useEffect, useState } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import { planned_stock_label, short_piece_id, type ProductionPiece } from '../../lib/production/production';
import { grouped } from '../../lib/text/locale';
import type { Lot } from '../../records/types';
import { BusyIndicator, ErrorBanner, Modal } from '../../widgets';

function size_text(lot: Lot): string {
  const length = `${grouped(lot.length)} mm`;
  return lot.kind === '2d' && lot.width !== null && lot.width !== undefined ? `${length} x ${grouped(lot.width)} mm` : length;
}

function availability(lot: Lot): string {
  const free = `${grouped(lot.quantity - lot.reserved)} available`;
  return lot.reserved > 0 ? `${free} / ${grouped(lot.reserved)} reserved` : free;
}

/** The remnant lots kept from one cut piece. */
export function RemnantsDialog({ row, onClose }: { row: ProductionPiece; onClose: () => void }) {
  const [lots, setLots] = useState<Lot[] | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let shown = true;
    send_request<Lot[]>({ type: 'production_remnants', runId: row.runId, pieceId: row.pieceId }).then(
      (reply) => shown && setLots(reply ?? []),
      (failure) => shown && setError(failure_text(failure)),
    );
    return () => {
      shown = false;
    };
  }, [row.runId, row.pieceId]);

  return (
    <Modal title={`Saved remnants: ${row.taskName}`} wide onClose={onClose}>
      <div className="modal-form">
        <p className="cell-sub">
          {row.remnantCount} saved from {planned_stock_label(row.payload)} / {short_piece_id(row.pieceId)}
        </p>
        <ErrorBanner message={error} />
        {lots === null && !error ? <BusyIndicator /> : null}
        {lots ? (
          <ul className="remnant-list">
            {lots.map((lot) => (
              <li key={lot.id}>
                <span className="cell-main">{lot.name}</span>
                <span>{size_text(lot)}</span>
                <span className="cell-sub">{lot.location}</span>
                <span>{availability(lot)}</span>
              </li>
            ))}
          </ul>
        ) : null}
        <div className="modal-actions">
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
