// The "Results" stage of a task: the runs that hold a plan, the chosen run's figures, the
// stock it uses, its bars or sheets a page at a time (as cards or one drawing at a time), the
// parts it left out with the reason for each, and the way on to exports, material planning
// and approval. Pieces are read from the stored result a page or a piece at a time.
import { Printer } from 'lucide-react';
import { Fragment, useEffect, useMemo, useRef, useState } from 'react';
import { failure_text, send_request } from '../../../bridge/host';
import { trim_start_of } from '../../../components/piece/BarDrawing';
import { EmptyDrawing, PieceDrawing } from '../../../components/piece/PieceDrawing';
import { MaterialRequirementsPanel } from '../../../components/requirements/MaterialRequirementsPanel';
import { export_run } from '../../../lib/export/driver';
import { allowed_rotations_of } from '../../../lib/piece/rotations';
import type { LockedPlacementEntry } from '../../../lib/piece/placementEdit';
import type { LockEntry } from '../../../lib/solverInput/lockedPlacements';
import { explanation_context, type UnplacedExplanation } from '../../../lib/results/explanation';
import {
  ONE_DECIMAL,
  count_word,
  is_stale,
  piece_key,
  run_settings_task,
  summary_figures,
} from '../../../lib/results/figures';
import { validate_stock } from '../../../lib/stockValidation/validateStock';
import { material_caption_of } from '../../../lib/task/materialSpec';
import type { LockApply } from '../../../lib/task/runControl';
import { is_plan_run } from '../../../lib/task/runs';
import { options_of, settings_of, unit_of } from '../../../lib/task/settings';
import { grouped, local_date_time } from '../../../lib/text/locale';
import type { Page, Run, Task } from '../../../records/types';
import { BusyIndicator, ErrorBanner, Pager, SearchBox, StatusPill } from '../../../widgets';
import { ApprovalDialog } from './ApprovalDialog';
import { LayoutList } from './LayoutList';
import { StockCard } from './StockCard';
import { StockUsageTable } from './StockUsageTable';
import { UnplacedTable } from './UnplacedTable';
import './results.css';

export const RESULTS_PAGE_SIZE = 40;

const DIRTY_SELECTION = 'Apply or discard drawing changes before changing the result selection.';
const DIRTY_PAGES = 'Apply or discard drawing changes before changing pages.';

const LINEAR_FORMATS = ['pdf', 'labels', 'csv', 'xlsx', 'json'];
const SHEET_FORMATS = ['pdf', 'csv', 'xlsx', 'dxf', 'svg', 'json'];

export interface ResultsPanelProps {
  task: Task;
  runs: readonly Run[];
  saveStatus: string;
  layoutDirty: boolean;
  setLayoutDirty: (dirty: boolean) => void;
  generation: number;
  setError: (text: string) => void;
  flush: () => Promise<void>;
  refresh: () => Promise<void>;
  /** Saves the locks of an edited sheet and starts a new run around them. */
  onRerun: (locks: LockApply) => Promise<void>;
  /** Opens the part (or stock) side of an explanation in the input grids. */
  onReview: (explanation: UnplacedExplanation, stockSide: boolean) => void;
  onOpenInventory: () => void;
}

type Presentation = 'overview' | 'detail';
type Doc = Record<string, unknown>;

interface LoadedPage {
  key: string;
  items: Doc[];
  total: number;
}

function format_label(format: string): string {
  return format === 'labels' ? 'Piece labels PDF' : format.toUpperCase();
}

export function ResultsPanel(props: ResultsPanelProps) {
  const { task, runs, saveStatus, layoutDirty, setLayoutDirty, generation, setError } = props;
  const planRuns = useMemo(() => runs.filter(is_plan_run), [runs]);
  const newest = planRuns[0] ?? null;

  const [selectedId, setSelectedId] = useState('');
  const [offset, setOffset] = useState(0);
  const [search, setSearch] = useState('');
  const [unplacedView, setUnplacedView] = useState(false);
  const [materialView, setMaterialView] = useState(false);
  const [presentation, setPresentation] = useState<Presentation>('overview');
  const [selectedIndex, setSelectedIndex] = useState(0);
  const [page, setPage] = useState<LoadedPage | null>(null);
  const [piece, setPiece] = useState<{ key: string; piece: Doc } | null>(null);
  const [input, setInput] = useState<{ runId: string; input: Doc } | null>(null);
  const [busy, setBusy] = useState('');
  const [approving, setApproving] = useState(false);
  const [listWidth, setListWidth] = useState(220);
  const [lockNotice, setLockNotice] = useState('');

  // A finished run takes the selection back to the newest plan.
  const newestId = newest?.id ?? '';
  const seenNewest = useRef(newestId);
  useEffect(() => {
    if (seenNewest.current === newestId) return;
    seenNewest.current = newestId;
    setSelectedId('');
    setOffset(0);
    setSearch('');
    setUnplacedView(false);
  }, [newestId]);

  useEffect(() => {
    if (!layoutDirty) setLockNotice('');
  }, [layoutDirty]);

  const run = planRuns.find((candidate) => candidate.id === selectedId) ?? newest;
  const runId = run?.id ?? '';
  const kind = task.kind;
  const sheet = kind === '2d';
  const runTask = useMemo(() => run_settings_task(task, run), [task, run]);
  const runSettings = settings_of(runTask);
  const unit = unit_of(runSettings);
  const trimStart = trim_start_of(options_of(runSettings));
  const figures = run ? summary_figures(run, kind) : null;
  const unplacedCount = figures?.unplaced ?? 0;
  const stale = run ? is_stale(run, task, saveStatus) : false;
  const detail = presentation === 'detail' && !unplacedView && !materialView;

  // The page of summaries (or unplaced entries) for the current key.
  const key = JSON.stringify([runId, unplacedView, search, offset]);
  const shownKey = useRef('');
  useEffect(() => {
    if (!runId) return;
    let live = true;
    send_request<Page<Doc>>({
      type: 'result_page',
      summaryOnly: true,
      runId,
      unplaced: unplacedView,
      query: search,
      offset,
      limit: RESULTS_PAGE_SIZE,
    }).then(
      (reply) => {
        if (!live) return;
        setPage({ key, items: Array.isArray(reply?.items) ? reply.items : [], total: reply?.total ?? 0 });
        // A reload of the same page (after a save) keeps the chosen piece and its drawing.
        if (shownKey.current !== key) setSelectedIndex(0);
        shownKey.current = key;
      },
      (failure) => live && setError(failure_text(failure)),
    );
    return () => {
      live = false;
    };
    // `key` stands for the run, the view, the search text and the offset.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, generation]);

  const items = page && page.key === key ? page.items : [];
  const total = page?.total ?? 0;
  const selectedItem = items[selectedIndex] ?? null;
  const selectedPieceId = selectedItem && !unplacedView ? piece_key(selectedItem, kind) : '';

  // The full piece of the chosen item, for the drawing; dropped first so a new piece starts empty.
  const pieceKey = `${runId}\n${selectedPieceId}`;
  useEffect(() => {
    setPiece(null);
    if (!detail || !runId || !selectedPieceId) return;
    let live = true;
    send_request<Doc>({ type: 'result_piece', runId, pieceId: selectedPieceId }).then(
      (reply) => live && setPiece({ key: pieceKey, piece: reply }),
      (failure) => live && setError(failure_text(failure)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [detail, pieceKey]);

  // The run's input: for the explanations of unplaced parts, and for the orientations a
  // sheet's parts may be turned to in the editor.
  const wantInput = !!run && (unplacedCount > 0 || (sheet && detail));
  useEffect(() => {
    if (!wantInput || input?.runId === runId) return;
    let live = true;
    send_request<Doc>({ type: 'run_input', runId }).then(
      (reply) => live && setInput({ runId, input: reply ?? {} }),
      (failure) => live && setError(failure_text(failure)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wantInput, runId]);
  const runInput = input?.runId === runId ? input.input : null;
  const context = useMemo(
    () => (runInput ? explanation_context(kind, runInput, validate_stock(kind, runInput)) : null),
    [runInput, kind],
  );
  const rotations = useMemo(() => allowed_rotations_of(runInput), [runInput]);

  if (!run || !figures) {
    return (
      <section className="panel results-panel" aria-label="Cutting plan">
        <ErrorBanner message={runs[0]?.error ?? ''} />
        <EmptyDrawing />
      </section>
    );
  }

  // ---- actions ------------------------------------------------------------------------

  const blocked = layoutDirty;
  const selectRun = (id: string) => {
    setSelectedId(id);
    setOffset(0);
  };
  const changeSearch = (text: string) => {
    if (blocked) {
      setLockNotice(DIRTY_SELECTION);
      return;
    }
    setSearch(text);
    setOffset(0);
  };
  const changeOffset = (next: number) => {
    if (blocked) {
      setLockNotice(DIRTY_PAGES);
      return;
    }
    setOffset(next);
  };
  const showLayouts = () => {
    setUnplacedView(false);
    setMaterialView(false);
    setOffset(0);
  };
  const showUnplaced = (clearSearch: boolean) => {
    setMaterialView(false);
    setUnplacedView(true);
    setOffset(0);
    if (clearSearch) setSearch('');
  };
  const startExport = async (format: string) => {
    setBusy('Preparing export…');
    try {
      await export_run(
        { name: task.name, kind: task.kind, settings: task.settings },
        { id: run.id, summary: run.summary, metadata: run.metadata, createdAt: run.createdAt },
        format,
        setBusy,
      );
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      setBusy('');
    }
  };
  const applyLocks = (entries: LockedPlacementEntry[]) => {
    const sheetInstanceId = piece ? String(piece.piece.sheetInstanceId ?? '') : '';
    // The entries carry the stored placements whole, as the solver wrote them.
    props.onRerun({ sheetInstanceId, entries: entries as unknown as LockEntry[] }).catch((failure: unknown) =>
      setError(failure_text(failure)),
    );
  };

  const editable = !stale && task.status === 'draft';
  const editingSheet = detail && sheet && editable;
  const canApprove = !layoutDirty && !stale && task.status === 'draft' && run.status === 'completed';
  const stoppedEarly = run.metadata?.stoppedEarly === true;
  const warnings = Array.isArray(run.metadata?.warnings) ? (run.metadata!.warnings as unknown[]) : [];
  const formats = sheet ? SHEET_FORMATS : LINEAR_FORMATS;
  const inputUnit = runInput && typeof runInput.unit === 'string' ? runInput.unit : unit;
  const blockingReason = layoutDirty
    ? 'Apply or discard drawing changes before planning materials.'
    : stale
      ? 'Optimize the current inputs before saving or exporting material requirements.'
      : '';

  return (
    <section className="panel results-panel" aria-label="Cutting plan">
      <header className="results-head">
        <div className="results-title">
          <h2>Your cutting plan</h2>
          {unplacedCount > 0 && run.status === 'completed' ? (
            <span className="status status-partial">Partial plan</span>
          ) : (
            <StatusPill value={run.status} />
          )}
          {stoppedEarly ? <StatusPill value="stopped_early" /> : null}
        </div>
        <p className="muted">
          {stale
            ? 'Parts or stock have changed. Select Optimize again to update this plan.'
            : stoppedEarly
              ? 'You stopped this search and saved its best validated layout. Review any unplaced parts before using the plan; a longer search may place more.'
              : 'Review layouts and material requirements. Save a material plan, or approve when ready for production.'}
        </p>
        <div className="results-actions">
          <label className="field results-run">
            <span className="field-label">Saved optimization run</span>
            <select
              aria-label="Saved optimization run"
              value={run.id}
              disabled={blocked}
              onChange={(event) => selectRun(event.target.value)}
            >
              {planRuns.map((candidate) => (
                <option key={candidate.id} value={candidate.id}>
                  {local_date_time(candidate.createdAt)} · rev {candidate.revision}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="button" disabled={blocked || busy !== ''} onClick={() => void startExport('print')}>
            <Printer aria-hidden="true" size={15} /> Print
          </button>
          <select
            aria-label="Export cutting plan"
            className="results-export"
            value=""
            disabled={blocked || busy !== ''}
            onChange={(event) => {
              if (event.target.value) void startExport(event.target.value);
            }}
          >
            <option value="">Export…</option>
            {formats.map((format) => (
              <option key={format} value={format}>
                {format_label(format)}
              </option>
            ))}
          </select>
        </div>
      </header>

      {editingSheet || layoutDirty ? (
        // The notice comes with the first move of a drag: while the editor is shown its place
        // is kept, so it does not push the drawing away from the pointer.
        <p
          className={layoutDirty ? 'results-warning' : 'results-warning unseen'}
          role="status"
          aria-hidden={layoutDirty ? undefined : true}
        >
          Drawing changes have not been saved. Apply &amp; re-nest to validate them, or discard the edits.
        </p>
      ) : null}
      {stale ? <p className="results-warning">This is a saved result from an earlier input revision.</p> : null}

      {!materialView ? (
        <>
          <dl className="results-figures">
            <div>
              <dt>{sheet ? 'Sheets used' : 'Bars used'}</dt>
              <dd>{grouped(figures.used)}</dd>
            </div>
            <div>
              <dt>Parts placed</dt>
              <dd>{grouped(figures.placed)}</dd>
            </div>
            <div>
              <dt>Material utilization</dt>
              <dd>{ONE_DECIMAL.format(figures.utilisation)}%</dd>
            </div>
            <div className={unplacedCount > 0 ? 'figure-warning' : undefined}>
              <dt>Unplaced parts</dt>
              <dd>{grouped(unplacedCount)}</dd>
            </div>
          </dl>
          <StockUsageTable runId={run.id} generation={generation} kind={kind} runTask={runTask} unit={unit} used={figures.used} />
        </>
      ) : null}

      {busy ? <BusyIndicator label={busy} /> : null}

      {unplacedCount > 0 ? (
        <div className="unplaced-notice">
          <strong>
            {grouped(unplacedCount)} {count_word(unplacedCount, 'piece was not placed', 'pieces were not placed')}
          </strong>
          <span>Review the reason for each piece and the highlighted input fields before using this plan.</span>
          <button type="button" className="button" disabled={blocked} onClick={() => showUnplaced(true)}>
            Review unplaced parts
          </button>
        </div>
      ) : null}

      {!unplacedView && !materialView ? (
        <div className="presentation-switch">
          <div className="segmented" role="group" aria-label="Presentation">
            <button
              type="button"
              aria-pressed={!detail}
              disabled={blocked}
              onClick={() => setPresentation('overview')}
            >
              All stock
            </button>
            <button type="button" aria-pressed={detail} onClick={() => setPresentation('detail')}>
              Single stock
            </button>
          </div>
          <span className="muted">
            {detail ? 'Inspect a layout or edit its placements.' : 'Review your stock together. Select a layout for details.'}
          </span>
        </div>
      ) : null}

      <div className="results-views">
        <div className="segmented" role="group" aria-label="Result view">
          <button type="button" aria-pressed={!unplacedView && !materialView} disabled={blocked} onClick={showLayouts}>
            Layouts
          </button>
          <button type="button" aria-pressed={unplacedView && !materialView} disabled={blocked} onClick={() => showUnplaced(false)}>
            Unplaced{unplacedCount > 0 ? ` (${grouped(unplacedCount)})` : ''}
          </button>
          <button type="button" aria-pressed={materialView} disabled={blocked} onClick={() => setMaterialView(true)}>
            Material requirements
          </button>
        </div>
        {!materialView ? <SearchBox value={search} placeholder="Search result details…" onChange={changeSearch} /> : null}
        <button type="button" className="button primary" disabled={!canApprove} onClick={() => setApproving(true)}>
          Approve for production
        </button>
      </div>
      {lockNotice ? (
        <p className="results-warning" role="alert">
          {lockNotice}
        </p>
      ) : null}

      {materialView ? (
        <MaterialRequirementsPanel key={run.id} jobId={task.jobId} taskId={task.id} runId={run.id} blockedReason={blockingReason} />
      ) : unplacedView ? (
        <UnplacedTable items={items} kind={kind} context={context} unit={inputUnit} stale={stale} onReview={props.onReview} />
      ) : detail ? (
        <div className="results-detail" style={{ gridTemplateColumns: `${listWidth}px minmax(0, 1fr)` }}>
          <div className="layout-list-column">
            <label className="field layout-width">
              <span className="field-label">Panel width</span>
              <input
                type="range"
                min={155}
                max={400}
                value={listWidth}
                aria-label="Layout list width"
                onChange={(event) => setListWidth(Number(event.target.value))}
              />
            </label>
            <LayoutList
              items={items}
              kind={kind}
              offset={offset}
              selected={selectedIndex}
              unit={unit}
              locked={blocked}
              onSelect={setSelectedIndex}
            />
          </div>
          <PieceDrawing
            piece={piece && piece.key === pieceKey ? piece.piece : null}
            task={runTask}
            editable={editable}
            onApply={applyLocks}
            onDirty={setLayoutDirty}
            allowedRotations={rotations}
          />
        </div>
      ) : (
        <Overview
          items={items}
          runId={run.id}
          kind={kind}
          offset={offset}
          unit={unit}
          trimStart={trimStart}
          locked={blocked}
          onInspect={(index) => {
            setSelectedIndex(index);
            setPresentation('detail');
          }}
        />
      )}

      {!materialView ? (
        <>
          <Pager offset={offset} total={total} size={RESULTS_PAGE_SIZE} onChange={changeOffset} />
          {warnings.length > 0 ? (
            <details className="fold plan-notes">
              <summary>Plan notes</summary>
              {warnings.map((warning, index) => (
                <p key={index}>{String(warning)}</p>
              ))}
            </details>
          ) : null}
        </>
      ) : null}

      {approving ? (
        <ApprovalDialog
          run={run}
          task={task}
          flush={props.flush}
          refresh={props.refresh}
          onOpenInventory={props.onOpenInventory}
          onClose={() => setApproving(false)}
        />
      ) : null}
    </section>
  );
}

interface OverviewProps {
  items: Doc[];
  runId: string;
  kind: Task['kind'];
  offset: number;
  unit: string;
  trimStart: number;
  locked: boolean;
  onInspect: (index: number) => void;
}

function Overview({ items, runId, kind, offset, unit, trimStart, locked, onInspect }: OverviewProps) {
  if (items.length === 0) return <p className="muted results-empty">No stock layouts match this view.</p>;
  return (
    <div className="stock-cards">
      {items.map((item, index) => {
        const group = item.materialGroupId;
        const heading = group !== undefined && (index === 0 || items[index - 1]!.materialGroupId !== group);
        return (
          <Fragment key={`${runId}-${offset + index}`}>
            {heading ? <h3 className="material-heading">{material_caption_of(item)}</h3> : null}
            <StockCard
              runId={runId}
              kind={kind}
              item={item}
              number={offset + index + 1}
              unit={unit}
              trimStart={trimStart}
              disabled={locked}
              onInspect={() => onInspect(index)}
            />
          </Fragment>
        );
      })}
    </div>
  );
}
