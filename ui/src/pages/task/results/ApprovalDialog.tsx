// Mapping every planned bar or sheet of a run to one unit of a physical lot, and approving
// the run with that mapping. The desktop program checks it all again; the dialog proposes a
// mapping that it will accept and says which stock is missing.
import { useEffect, useMemo, useState } from 'react';
import { ALL_RECORDS_LIMIT, failure_text, send_request } from '../../../bridge/host';
import {
  allocations,
  build_approval_model,
  LotShelf,
  choice_counts,
  default_choice,
  free_units,
  lot_entry_text,
  lot_finder,
  missing_stock,
  missing_text,
  offered_lots,
  prepare_search_texts,
  room_for,
  valid_choice,
  type ApprovalModel,
  type MissingStock,
} from '../../../lib/approval/choice';
import type { PlannedPiece } from '../../../lib/approval/compatibility';
import { each_lot_page } from '../../../lib/approval/lotPages';
import { material_caption_of } from '../../../lib/task/materialSpec';
import { grouped } from '../../../lib/text/locale';
import type { Lot, Page, Run, Task, TaskSnapshot } from '../../../records/types';
import { BusyIndicator, ErrorBanner, Modal, Pager, SearchBox, WindowedSelect, type SelectEntry } from '../../../widgets';
import './approval.css';

const PIECES_PER_PAGE = 20;
const SEARCH_TEXTS_PER_SLICE = 4000;

export interface ApprovalDialogProps {
  run: Run;
  task: Task;
  flush: () => Promise<void>;
  refresh: () => Promise<void>;
  onOpenInventory: () => void;
  onClose: () => void;
}

interface Loaded {
  model: ApprovalModel;
  missing: MissingStock;
}

async function load_model(run: Run, task: Task): Promise<Loaded> {
  // Lots are sorted by key as their pages come, so no one step handles all of them.
  const shelf = new LotShelf(run.kind, task);
  const [pieces, snapshot, , input] = await Promise.all([
    send_request<Page<PlannedPiece>>({
      type: 'result_page',
      summaryOnly: true,
      runId: run.id,
      unplaced: false,
      query: '',
      offset: 0,
      limit: ALL_RECORDS_LIMIT,
    }),
    send_request<TaskSnapshot>({ type: 'snapshot', taskId: run.taskId }),
    each_lot_page(send_request<Page<Lot>>, (lots) => shelf.add(lots)),
    send_request<Record<string, unknown>>({ type: 'run_input', runId: run.id }),
  ]);
  const model = build_approval_model(pieces?.items ?? [], shelf, input ?? {}, task, snapshot?.rows ?? []);
  return { model, missing: missing_stock(model) };
}

export function ApprovalDialog({ run, task, flush, refresh, onOpenInventory, onClose }: ApprovalDialogProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [choice, setChoice] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);

  useEffect(() => {
    let shown = true;
    setLoading(true);
    setLoaded(null);
    load_model(run, task)
      .then(
        (result) => {
          if (!shown) return;
          setLoaded(result);
          setChoice(default_choice(result.model));
        },
        (failure) => shown && setError(failure_text(failure)),
      )
      .finally(() => shown && setLoading(false));
    return () => {
      shown = false;
    };
    // Loaded again only for another run; the task's later edits do not reload the stock.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [run.id]);

  const model = loaded?.model ?? null;

  // What a search looks in is worked out a slice at a time once the dialog is open, so the
  // first letter typed into the search does not wait for tens of thousands of lots at once.
  useEffect(() => {
    if (!model) return;
    const lots = [...model.lotsById.values()];
    let next = 0;
    let timer = 0;
    const slice = () => {
      next = prepare_search_texts(lots, next, SEARCH_TEXTS_PER_SLICE);
      if (next < lots.length) timer = window.setTimeout(slice, 0);
    };
    timer = window.setTimeout(slice, 0);
    return () => window.clearTimeout(timer);
  }, [model]);

  const counts = useMemo(() => choice_counts(choice), [choice]);
  const total = model?.pieces.length ?? 0;
  const mapped = choice.reduce((sum, lotId) => sum + (lotId ? 1 : 0), 0);
  const canApprove =
    !loading &&
    model !== null &&
    loaded!.missing.pieces === 0 &&
    total > 0 &&
    mapped === total &&
    valid_choice(model, choice, counts);

  async function approve() {
    if (!model) return;
    setLoading(true);
    setError('');
    try {
      await flush();
      await send_request({ type: 'approve_run', runId: run.id, allocations: allocations(model, choice) });
      await refresh();
      onClose();
    } catch (failure) {
      setError(failure_text(failure));
      setLoading(false);
    }
  }

  const needle = query.trim().toLowerCase();
  const find = useMemo(() => lot_finder(needle), [needle]);
  return (
    <Modal title="Reserve stock for production" wide className="approval-dialog" onClose={onClose}>
      <div className="modal-form">
        <p>
          Map each planned stock piece to physical inventory. Approval reserves material; quantities are consumed only when
          cutting is recorded.
        </p>
        <ErrorBanner message={error} />
        {loaded && loaded.missing.pieces > 0 && !error ? (
          <MissingNotice missing={loaded.missing} total={total} onOpenInventory={onOpenInventory} />
        ) : null}
        <SearchBox value={query} placeholder="Search inventory options…" onChange={setQuery} />
        {loading ? <BusyIndicator /> : null}
        {model && !loading ? (
          <>
            <ul className="approval-pieces">
              {Array.from({ length: Math.max(0, Math.min(PIECES_PER_PAGE, total - offset)) }, (_, k) => offset + k).map(
                (index) => (
                  <PieceRow
                    key={model.ids[index] || index}
                    model={model}
                    index={index}
                    choice={choice}
                    counts={counts}
                    find={find}
                    onChoose={(lotId) =>
                      setChoice((current) => current.map((value, i) => (i === index ? lotId : value)))
                    }
                  />
                ),
              )}
            </ul>
            <Pager offset={offset} total={total} size={PIECES_PER_PAGE} onChange={setOffset} />
          </>
        ) : null}
        <div className="modal-actions approval-footer">
          <span className="modal-actions-start" role="status">
            {grouped(mapped)} of {grouped(total)} mapped
          </span>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button primary" disabled={!canApprove} onClick={() => void approve()}>
            Reserve &amp; approve
          </button>
        </div>
      </div>
    </Modal>
  );
}

function MissingNotice({ missing, total, onOpenInventory }: { missing: MissingStock; total: number; onOpenInventory: () => void }) {
  const all = missing.pieces === total;
  return (
    <section className="missing-notice" role="alert">
      <h3>{all ? 'Stock unavailable in inventory' : 'Some required stock is unavailable'}</h3>
      <p>
        <strong>Missing stock:</strong> {missing_text(missing.groups)}
      </p>
      <p>
        {grouped(missing.pieces)} of {grouped(total)} planned stock pieces have no available matching inventory. Add or receive
        the required stock in Inventory, then return to this job to reserve and approve.
      </p>
      <div>
        <button type="button" className="button" onClick={onOpenInventory}>
          Open inventory
        </button>
      </div>
    </section>
  );
}

interface PieceRowProps {
  model: ApprovalModel;
  index: number;
  choice: readonly string[];
  counts: ReadonlyMap<string, number>;
  /** The lots of a list of compatible lots that the search text finds. */
  find: (lots: Lot[]) => Lot[];
  onChoose: (lotId: string) => void;
}

/**
 * One planned piece and its lot selector. A piece may have tens of thousands of matching
 * lots: the selector's list draws only the entries in view, and a search goes through each
 * shared list of lots once, so a row's own work hardly grows with them.
 */
function PieceRow({ model, index, choice, counts, find, onChoose }: PieceRowProps) {
  const piece = model.pieces[index]!;
  const id = model.ids[index]!;
  const chosen = choice[index]!;
  const lots = model.compatible[index]!;
  const sheet = model.kind === '2d';
  const label = String((sheet ? piece.sheetName : piece.stockLabel) ?? '');
  const length = sheet ? piece.width : piece.stockLength;
  const height = sheet ? piece.height : undefined;
  const caption = material_caption_of(piece);
  const anyRoom = useMemo(() => lots.some((lot) => room_for(lot, counts, chosen) > 0), [lots, counts, chosen]);
  const found = find(lots);
  const shown = useMemo(() => offered_lots(lots, found, model.lotsById.get(chosen)), [lots, found, model, chosen]);
  const selected = useMemo(() => (chosen ? shown.indexOf(model.lotsById.get(chosen)!) + 1 : 0), [shown, model, chosen]);
  // The first entry stands for no lot; lot k of the list is entry k + 1.
  const entry = (position: number): SelectEntry => {
    if (position === 0) return { value: '', text: anyRoom ? 'Choose physical stock…' : 'No available matching stock' };
    const lot = shown[position - 1]!;
    return { value: lot.id, text: lot_entry_text(lot, free_units(lot)), disabled: room_for(lot, counts, chosen) <= 0 };
  };
  return (
    <li className="approval-piece">
      <div>
        <div className="cell-main">{label}</div>
        {caption ? <div className="cell-sub">{caption}</div> : null}
        <div className="cell-sub">
          {id.slice(-10)} · {String(length ?? '')}
          {height !== undefined && height !== null ? ` × ${String(height)}` : ''}
        </div>
      </div>
      <WindowedSelect
        label={`Stock for ${id}`}
        count={shown.length + 1}
        entry={entry}
        selected={selected}
        disabled={!anyRoom}
        onChange={onChoose}
      />
    </li>
  );
}
