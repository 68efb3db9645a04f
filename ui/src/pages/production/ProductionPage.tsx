// Approved plans on their way through the workshop: every reserved or cut bar and sheet,
// filtered by customer, project and job, with the recording of cuts and remnants.
import { useEffect, useMemo, useState } from 'react';
import { failure_text, send_request, ALL_RECORDS_LIMIT } from '../../bridge/host';
import {
  INVENTORY_CHOICES_SETTING,
  merge_inventory_choices,
  read_inventory_choices,
} from '../../lib/choices/inventoryChoices';
import {
  NO_FILTERS,
  any_filter,
  by_name,
  filter_fields,
  job_choice_label,
  jobs_offered,
  projects_offered,
  type FilterChoices,
  type ProductionFilters,
} from '../../lib/production/filters';
import {
  PRODUCTION_PAGE_SIZE,
  date_cell,
  planned_part_count,
  planned_stock_label,
  short_piece_id,
  type ProductionPiece,
} from '../../lib/production/production';
import { material_caption_of } from '../../lib/task/materialSpec';
import type { Entity, Page, Task } from '../../records/types';
import { BusyIndicator, EmptyState, ErrorBanner, Field, Pager, StatusPill, SuccessBanner } from '../../widgets';
import { PlanDialog } from './PlanDialog';
import { RecordDialog } from './RecordDialog';
import { RemnantsDialog } from './RemnantsDialog';
import '../page.css';
import './production.css';

export interface ProductionPageProps {
  onOpenJob: (taskId: string) => Promise<void>;
}

type Dialog =
  | { kind: 'plan'; row: ProductionPiece; task: Task }
  | { kind: 'remnants'; row: ProductionPiece }
  | { kind: 'record'; row: ProductionPiece; task: Task; operationId: string };

function entities_of(kind: 'customer' | 'project' | 'job'): Promise<Entity[]> {
  return send_request<Page<Entity>>({ type: 'entities', kind, query: '', offset: 0, limit: ALL_RECORDS_LIMIT }).then(
    (page) => by_name(page?.items ?? []),
  );
}

function useFilterChoices(): { choices: FilterChoices | null; error: string } {
  const [choices, setChoices] = useState<FilterChoices | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let shown = true;
    Promise.all([entities_of('customer'), entities_of('project'), entities_of('job')]).then(
      ([customers, projects, jobs]) => shown && setChoices({ customers, projects, jobs }),
      (failure) => shown && setError(`Could not load production filters: ${failure_text(failure)}`),
    );
    return () => {
      shown = false;
    };
  }, []);
  return { choices, error };
}

// Locations offered for remnants: the saved catalog, then the values in use; no built-in defaults.
function useLocations(onError: (message: string) => void): string[] {
  const [locations, setLocations] = useState<string[]>([]);
  useEffect(() => {
    let shown = true;
    Promise.all([send_request<Record<string, unknown>>({ type: 'settings' }), send_request({ type: 'inventory_options' })]).then(
      ([settings, options]) => {
        if (!shown) return;
        const saved = read_inventory_choices(settings?.[INVENTORY_CHOICES_SETTING]);
        setLocations(merge_inventory_choices(saved, read_inventory_choices(options)).locations);
      },
      (failure) => shown && onError(failure_text(failure)),
    );
    return () => {
      shown = false;
    };
    // The page's error setter never changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return locations;
}

export function ProductionPage({ onOpenJob }: ProductionPageProps) {
  const [filters, setFilters] = useState<ProductionFilters>(NO_FILTERS);
  const [offset, setOffset] = useState(0);
  const [reloads, setReloads] = useState(0);
  const [rows, setRows] = useState<Page<ProductionPiece>>({ items: [], total: 0 });
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const { choices, error: filterError } = useFilterChoices();
  const locations = useLocations(setError);

  useEffect(() => {
    // Replies to an earlier page or filter are dropped.
    let current = true;
    setLoading(true);
    setError('');
    setRows({ items: [], total: 0 });
    send_request<Page<ProductionPiece>>({ type: 'production', offset, limit: PRODUCTION_PAGE_SIZE, ...filter_fields(filters) })
      .then(
        (page) => current && setRows({ items: page?.items ?? [], total: page?.total ?? 0 }),
        (failure) => current && setError(failure_text(failure)),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [filters, offset, reloads]);

  const projectsById = useMemo(() => new Map((choices?.projects ?? []).map((project) => [project.id, project])), [choices]);
  const projectChoices = choices ? projects_offered(choices, filters) : [];
  const jobChoices = choices ? jobs_offered(choices, filters) : [];

  const refilter = (next: ProductionFilters) => {
    setFilters(next);
    setOffset(0);
  };

  const loadTask = (taskId: string) => send_request<Task>({ type: 'task', taskId });

  const openPlan = (row: ProductionPiece) => {
    setError('');
    loadTask(row.taskId).then(
      (task) => setDialog({ kind: 'plan', row, task }),
      (failure) => setError(failure_text(failure)),
    );
  };
  const openRecord = (row: ProductionPiece) => {
    loadTask(row.taskId).then(
      (task) => {
        setError('');
        setSuccess('');
        setDialog({ kind: 'record', row, task, operationId: crypto.randomUUID() });
      },
      (failure) => setError(failure_text(failure)),
    );
  };
  const openJob = (row: ProductionPiece) => {
    onOpenJob(row.taskId).catch((failure) => setError(failure_text(failure)));
  };

  const disabled = choices === null;
  return (
    <section className="page production-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">FROM PLAN TO PRODUCTION</p>
          <h1>Production</h1>
          <p className="lead">Record completed bars and sheets. Keep your inventory in step with the workshop.</p>
        </div>
        <p className="production-note">
          <strong>Stock is consumed</strong>
          <span>only when cutting is recorded</span>
        </p>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <ErrorBanner message={filterError} />

      <div className="production-filters" role="group" aria-label="Production filters">
        <Field label="Customer">
          <select
            value={filters.customerId}
            disabled={disabled}
            onChange={(event) => refilter({ customerId: event.target.value, projectId: '', jobId: '' })}
          >
            <option value="">All customers</option>
            {(choices?.customers ?? []).map((customer) => (
              <option key={customer.id} value={customer.id}>
                {customer.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Project">
          <select
            value={filters.projectId}
            disabled={disabled}
            onChange={(event) => refilter({ ...filters, projectId: event.target.value, jobId: '' })}
          >
            <option value="">All projects</option>
            {projectChoices.map((project) => (
              <option key={project.id} value={project.id}>
                {project.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Job">
          <select
            value={filters.jobId}
            disabled={disabled}
            onChange={(event) => refilter({ ...filters, jobId: event.target.value })}
          >
            <option value="">All jobs</option>
            {jobChoices.map((job) => (
              <option key={job.id} value={job.id}>
                {job_choice_label(job, projectsById)}
              </option>
            ))}
          </select>
        </Field>
        <button type="button" className="button" disabled={!any_filter(filters)} onClick={() => refilter(NO_FILTERS)}>
          Clear filters
        </button>
      </div>

      <SuccessBanner message={success} />

      {loading ? <BusyIndicator label="Loading production…" /> : null}

      {!loading && rows.items.length === 0 && !error ? (
        any_filter(filters) ? (
          <EmptyState title="No matching production">
            No production records match this customer, project or job. Choose different filters or clear them to see all
            production.
          </EmptyState>
        ) : (
          <EmptyState title="Approved plans appear here">
            Optimize a task and approve its plan to reserve stock. Then record each bar or sheet as it is cut.
          </EmptyState>
        )
      ) : null}

      {rows.items.length > 0 ? (
        <div className="table-card">
          <div className="table-scroll">
            <table className="data-table production-table">
              <thead>
                <tr>
                  <th scope="col">Job / task</th>
                  <th scope="col">Customer / project</th>
                  <th scope="col">Planned stock</th>
                  <th scope="col">Physical inventory</th>
                  <th scope="col" className="number">
                    Parts
                  </th>
                  <th scope="col">Remnants</th>
                  <th scope="col">Status</th>
                  <th scope="col">Approved on</th>
                  <th scope="col">Cut on</th>
                  <th scope="col">Action</th>
                </tr>
              </thead>
              <tbody>
                {rows.items.map((row) => (
                  <ProductionRow
                    key={`${row.runId}/${row.pieceId}`}
                    row={row}
                    onOpenJob={() => openJob(row)}
                    onPlan={() => openPlan(row)}
                    onRemnants={() => setDialog({ kind: 'remnants', row })}
                    onRecord={() => openRecord(row)}
                  />
                ))}
              </tbody>
            </table>
          </div>
          <Pager offset={offset} total={rows.total} size={PRODUCTION_PAGE_SIZE} onChange={setOffset} />
        </div>
      ) : null}

      {dialog?.kind === 'plan' ? <PlanDialog row={dialog.row} task={dialog.task} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === 'remnants' ? <RemnantsDialog row={dialog.row} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === 'record' ? (
        <RecordDialog
          row={dialog.row}
          task={dialog.task}
          operationId={dialog.operationId}
          locations={locations}
          error={error}
          onError={setError}
          onClose={() => setDialog(null)}
          onRecorded={(message) => {
            setDialog(null);
            setSuccess(message);
            setReloads((count) => count + 1);
          }}
        />
      ) : null}
    </section>
  );
}

function DateCellView({ instant, emptyText }: { instant: string | null; emptyText: string }) {
  const cell = date_cell(instant);
  if (!cell) return <span className="cell-sub">{emptyText}</span>;
  return (
    <span title={cell.full}>
      <span className="cell-main date-main">{cell.date}</span>
      <span className="cell-sub">{cell.time}</span>
    </span>
  );
}

interface RowProps {
  row: ProductionPiece;
  onOpenJob: () => void;
  onPlan: () => void;
  onRemnants: () => void;
  onRecord: () => void;
}

function ProductionRow({ row, onOpenJob, onPlan, onRemnants, onRecord }: RowProps) {
  const caption = material_caption_of(row.payload);
  const cut = row.status === 'cut';
  return (
    <tr>
      <td>
        <div className="cell-main">{row.jobName}</div>
        <div className="cell-sub">
          {row.taskName} · {short_piece_id(row.pieceId)}
        </div>
      </td>
      <td>
        <div className="cell-main">{row.customerName ?? 'No customer assigned'}</div>
        <div className="cell-sub">{row.projectName ?? 'Standalone job'}</div>
      </td>
      <td>
        <div className="cell-main">{planned_stock_label(row.payload)}</div>
        {caption ? <div className="cell-sub">{caption}</div> : null}
      </td>
      <td>{row.lotName}</td>
      <td className="number">{planned_part_count(row.payload)}</td>
      <td>
        {row.remnantCount > 0 ? (
          <button type="button" className="link-button" onClick={onRemnants}>
            {row.remnantCount} saved
          </button>
        ) : (
          <span className="cell-sub">0 saved</span>
        )}
      </td>
      <td>
        <StatusPill value={row.status} />
      </td>
      <td>
        <DateCellView instant={row.approvedAt} emptyText="Not recorded" />
      </td>
      <td>
        <DateCellView instant={row.cutAt} emptyText={cut ? 'Not recorded' : '—'} />
      </td>
      <td>
        <div className="row-actions">
          <button type="button" className="link-button" onClick={onOpenJob}>
            Open job
          </button>
          <button type="button" className="button" onClick={onPlan}>
            View cutting plan
          </button>
          {cut ? (
            <button type="button" className="button" onClick={onRecord}>
              Add remnants
            </button>
          ) : (
            <button type="button" className="button primary" onClick={onRecord}>
              Record cutting
            </button>
          )}
        </div>
      </td>
    </tr>
  );
}
