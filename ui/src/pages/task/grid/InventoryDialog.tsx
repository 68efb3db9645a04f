import { useEffect, useState } from 'react';
import { failure_text, type DataRequest } from '../../../bridge/host';
import { grouped } from '../../../lib/text/locale';
import type { Lot, Page, TaskKind } from '../../../records/types';
import { BusyIndicator, ErrorBanner, Modal, Pager, SearchBox } from '../../../widgets';

export const LOT_PAGE_SIZE = 50;

export interface InventoryDialogProps {
  kind: TaskKind;
  request: <T>(request: DataRequest) => Promise<T>;
  onChoose: (lot: Lot) => void;
  onClose: () => void;
}

function lot_line(lot: Lot): string {
  const size = lot.width === null || lot.width === undefined ? grouped(lot.length) : `${grouped(lot.length)} × ${grouped(lot.width)}`;
  const line = `${lot.material} · ${lot.grade || 'No grade'} · ${size} mm`;
  return lot.kind === '1d' ? `${line} · ${lot.profile || 'Unspecified profile'}` : line;
}

/** "Add from inventory": lots of the task's kind, each a button that adds a stock row standing for it. */
export function InventoryDialog({ kind, request, onChoose, onClose }: InventoryDialogProps) {
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<Page<Lot> | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    setError('');
    request<Page<Lot>>({ type: 'lots', query, offset, limit: LOT_PAGE_SIZE }).then(
      (reply) => alive && setPage(reply),
      (failure: unknown) => alive && setError(failure_text(failure)),
    );
    return () => {
      alive = false;
    };
  }, [request, query, offset]);

  const lots = (page?.items ?? []).filter((lot) => lot.kind === kind);
  return (
    <Modal title="Add from inventory" onClose={onClose} wide>
      <ErrorBanner message={error} />
      <SearchBox
        value={query}
        placeholder="Search inventory…"
        onChange={(value) => {
          setQuery(value);
          setOffset(0);
        }}
      />
      {page === null && !error ? <BusyIndicator /> : null}
      {page !== null && lots.length === 0 ? <p className="muted-text">No matching lots.</p> : null}
      <ul className="lot-choices">
        {lots.map((lot) => {
          const free = lot.quantity - lot.reserved;
          return (
            <li key={lot.id}>
              <button type="button" className="lot-choice" disabled={free <= 0} onClick={() => onChoose(lot)}>
                <strong>{lot.name}</strong>
                <span>{lot_line(lot)}</span>
                <span className="lot-free">{grouped(Math.max(0, free))} available</span>
              </button>
            </li>
          );
        })}
      </ul>
      {page ? <Pager offset={offset} total={page.total} size={LOT_PAGE_SIZE} onChange={setOffset} /> : null}
    </Modal>
  );
}
