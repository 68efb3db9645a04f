import { History, Pencil, SlidersHorizontal, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { choose_open_files, failure_text, read_file_bytes, send_request } from '../../bridge/host';
import { path_file_name } from '../../lib/fileNames';
import {
  INVENTORY_SAMPLE_XLSX_NAME,
  inventory_sample_workbook,
  read_inventory_file,
} from '../../lib/inventory/inventoryFile';
import { LOT_PAGE_SIZE, dimensions_text, new_lot, specification_text, type Lot } from '../../lib/inventory/lot';
import { grouped } from '../../lib/text/locale';
import type { Page } from '../../records/types';
import { BusyIndicator, EmptyState, ErrorBanner, MutedStatus, Pager, SearchBox } from '../../widgets';
import { save_sample } from '../saveSample';
import { ImportLotsDialog } from './ImportLotsDialog';
import { AdjustDialog, DeleteLotDialog, HistoryDialog } from './LotDialogs';
import { LotForm } from './LotForm';
import { useStockSuggestions } from './useStockSuggestions';
import '../page.css';
import './inventory.css';

const IMPORT_EXTENSIONS = ['csv', 'tsv', 'txt', 'xlsx'];

type Dialog =
  | { kind: 'form'; lot: Lot; reason: string }
  | { kind: 'adjust'; lot: Lot }
  | { kind: 'history'; lot: Lot }
  | { kind: 'delete'; lot: Lot }
  | { kind: 'import'; fileName: string; lots: Lot[] };

export function InventoryPage() {
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const [reload, setReload] = useState(0);
  const [lots, setLots] = useState<Page<Lot>>({ items: [], total: 0 });
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [reading, setReading] = useState(false);

  useEffect(() => {
    // A reply to an earlier search or page is dropped: only the newest query's lots show.
    let current = true;
    setLoading(true);
    send_request<Page<Lot>>({ type: 'lots', query, offset, limit: LOT_PAGE_SIZE })
      .then(
        (page) => {
          if (!current) return;
          setLots({ items: Array.isArray(page?.items) ? page.items : [], total: page?.total ?? 0 });
          setLoaded(true);
        },
        (failure) => {
          if (current) setError(failure_text(failure));
        },
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [query, offset, reload]);
  // Asked for after the lots: the host answers one request at a time, and the values in use
  // take a pass over every lot, which the table need not wait for.
  const suggestions = useStockSuggestions(reload, setError);

  const changed = () => {
    setDialog(null);
    setError('');
    setReload((count) => count + 1);
  };
  const open = (next: Dialog) => {
    setError('');
    setDialog(next);
  };
  const receive = () => open({ kind: 'form', lot: new_lot(), reason: 'Stock received' });

  async function importStock() {
    try {
      const chosen = await choose_open_files(IMPORT_EXTENSIONS, false);
      if (typeof chosen !== 'string') return;
      const fileName = path_file_name(chosen, 'inventory');
      setReading(true);
      setError('');
      try {
        const imported = read_inventory_file(fileName, await read_file_bytes(chosen));
        setDialog({ kind: 'import', fileName, lots: imported });
      } finally {
        setReading(false);
      }
    } catch (failure) {
      setError(failure_text(failure));
    }
  }

  function deleted(lot: Lot) {
    changed();
    setStatus(`Deleted ${lot.name}.`);
    if (lots.items.length === 1 && offset > 0) setOffset(Math.max(0, offset - LOT_PAGE_SIZE));
  }

  function imported(count: number) {
    changed();
    setStatus(`Imported ${grouped(count)} stock lots.`);
    setQuery('');
    setOffset(0);
  }

  return (
    <section className="page inventory-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">MATERIAL LIBRARY</p>
          <h1>Inventory</h1>
          <p className="lead">Know what is available, what is reserved, and what can be used again.</p>
        </div>
        <div className="page-actions">
          <button type="button" className="button" onClick={() => void save_sample(INVENTORY_SAMPLE_XLSX_NAME, inventory_sample_workbook(), setError)}>
            Excel sample
          </button>
          <button
            type="button"
            className="button"
            disabled={reading}
            aria-busy={reading}
            onClick={() => void importStock()}
          >
            {reading ? 'Reading...' : 'Import stock'}
          </button>
          <button type="button" className="button primary" onClick={receive}>
            Receive stock
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <MutedStatus message={status} />

      <div className="toolbar">
        <SearchBox
          value={query}
          placeholder="Search material, stock or location…"
          onChange={(value) => {
            setQuery(value);
            setOffset(0);
          }}
        />
        <span className="toolbar-total">{grouped(lots.total)} stock lots</span>
        {loading ? <BusyIndicator /> : null}
      </div>

      {lots.items.length === 0 ? (
        loaded ? (
          <EmptyState
            title="Give every piece of material a place"
            action={
              <button type="button" className="button primary" onClick={receive}>
                Receive your first stock
              </button>
            }
          >
            Add bars and sheets to your inventory. Approved plans reserve them, and confirmed offcuts return here.
          </EmptyState>
        ) : null
      ) : (
        <div className="table-card">
          <div className="table-scroll">
            <table className="data-table lot-table">
              <thead>
                <tr>
                  <th scope="col" className="number">
                    No.
                  </th>
                  <th scope="col">Stock</th>
                  <th scope="col">Material &amp; specification</th>
                  <th scope="col">Dimensions (mm)</th>
                  <th scope="col" className="number">
                    On hand
                  </th>
                  <th scope="col" className="number">
                    Reserved
                  </th>
                  <th scope="col" className="number">
                    Available
                  </th>
                  <th scope="col">Location</th>
                  <th scope="col" className="actions">
                    Actions
                  </th>
                </tr>
              </thead>
              <tbody>
                {lots.items.map((lot, index) => (
                  <LotRow key={lot.id} lot={lot} number={offset + index + 1} onOpen={open} />
                ))}
              </tbody>
            </table>
          </div>
          <Pager offset={offset} total={lots.total} size={LOT_PAGE_SIZE} onChange={setOffset} />
        </div>
      )}

      {dialog?.kind === 'form' ? (
        <LotForm
          lot={dialog.lot}
          initialReason={dialog.reason}
          tableQuantity={lots.items.find((row) => row.id === dialog.lot.id)?.quantity ?? dialog.lot.quantity}
          suggestions={suggestions}
          error={error}
          onError={setError}
          onClose={() => setDialog(null)}
          onSaved={changed}
        />
      ) : null}
      {dialog?.kind === 'adjust' ? (
        <AdjustDialog lot={dialog.lot} error={error} onError={setError} onClose={() => setDialog(null)} onAdjusted={changed} />
      ) : null}
      {dialog?.kind === 'history' ? (
        <HistoryDialog lot={dialog.lot} error={error} onError={setError} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'delete' ? (
        <DeleteLotDialog
          lot={dialog.lot}
          error={error}
          onError={setError}
          onClose={() => setDialog(null)}
          onDeleted={() => deleted(dialog.lot)}
        />
      ) : null}
      {dialog?.kind === 'import' ? (
        <ImportLotsDialog
          fileName={dialog.fileName}
          lots={dialog.lots}
          error={error}
          onError={setError}
          onClose={() => setDialog(null)}
          onImported={imported}
        />
      ) : null}
    </section>
  );
}

function LotRow({ lot, number, onOpen }: { lot: Lot; number: number; onOpen: (dialog: Dialog) => void }) {
  return (
    <tr>
      <td className="number">{grouped(number)}</td>
      <td className="lot-name">
        <div className="cell-main">{lot.name}</div>
        <div className="cell-sub">
          {lot.kind.toUpperCase()}
          {lot.isRemnant ? ' · Reusable remnant' : ''}
        </div>
      </td>
      <td>
        <div className="cell-main">{lot.material}</div>
        <div className="cell-sub">{specification_text(lot)}</div>
      </td>
      <td>{dimensions_text(lot)}</td>
      <td className="number">{grouped(lot.quantity)}</td>
      <td className="number">{grouped(lot.reserved)}</td>
      <td className="number">
        <span className="available">{grouped(lot.quantity - lot.reserved)}</span>
      </td>
      <td>{lot.location}</td>
      <td className="actions">
        <button
          type="button"
          className="icon-button"
          aria-label={`Edit ${lot.name}`}
          title="Edit stock"
          onClick={() => onOpen({ kind: 'form', lot: { ...lot }, reason: '' })}
        >
          <Pencil aria-hidden="true" size={16} />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label={`Adjust ${lot.name}`}
          title="Adjust quantity"
          onClick={() => onOpen({ kind: 'adjust', lot })}
        >
          <SlidersHorizontal aria-hidden="true" size={16} />
        </button>
        <button
          type="button"
          className="icon-button"
          aria-label={`History for ${lot.name}`}
          title="Movement history"
          onClick={() => onOpen({ kind: 'history', lot })}
        >
          <History aria-hidden="true" size={16} />
        </button>
        <button
          type="button"
          className="icon-button danger"
          aria-label={`Delete ${lot.name}`}
          title="Delete stock"
          onClick={() => onOpen({ kind: 'delete', lot })}
        >
          <Trash2 aria-hidden="true" size={16} />
        </button>
      </td>
    </tr>
  );
}
