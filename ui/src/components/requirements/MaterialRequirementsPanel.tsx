import { FileDown, RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { export_to_file, failure_text, send_request } from '../../bridge/host';
import { purchase_list_csv } from '../../lib/purchaseList';
import { local_date_time } from '../../lib/text/locale';
import type { Page } from '../../records/types';
import { BusyIndicator, ErrorBanner, Field, Pager, SuccessBanner } from '../../widgets';
import { RequirementsView } from './RequirementsView';
import {
  proposed_plan_name,
  purchase_list_file_name,
  type MaterialPlan,
  type MaterialPlanItem,
  type Requirements,
} from './types';
import '../../pages/page.css';

export interface MaterialRequirementsPanelProps {
  jobId: string;
  /** Narrows the figures to one run (the results view passes the run on show). */
  runId?: string;
  /** Narrows the saved plans to those of one task. */
  taskId?: string;
  /** Why figures cannot be refreshed or saved right now; empty when they can. */
  blockedReason?: string;
}

const PLANS_PER_PAGE = 10;

const SAVED_COMPLETE =
  'Material plan saved. You can finish planning here, or approve the cutting plan when ready for production.';
const SAVED_INCOMPLETE = 'Incomplete material plan saved. Resolve the uncovered demand before purchasing.';

function requirements_of(jobId: string, runId: string | undefined): Promise<Requirements> {
  return send_request<Requirements>({ type: 'material_requirements', jobId, ...(runId ? { runId } : {}) });
}

/**
 * What stock the current cutting plans need, what inventory covers and what must be
 * bought, with named snapshots that can be reopened and exported as a purchase list.
 */
export function MaterialRequirementsPanel({ jobId, runId, taskId, blockedReason = '' }: MaterialRequirementsPanelProps) {
  const [current, setCurrent] = useState<Requirements | null>(null);
  const [openPlan, setOpenPlan] = useState<MaterialPlan | null>(null);
  const [plans, setPlans] = useState<Page<MaterialPlanItem> | null>(null);
  const [plansOffset, setPlansOffset] = useState(0);
  const [plansReloads, setPlansReloads] = useState(0);
  const [planName, setPlanName] = useState('');
  const [busy, setBusy] = useState('');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  // Answers that arrive after the panel moved to another job or run are dropped.
  const scope = `${jobId}\n${runId ?? ''}`;
  const scopeRef = useRef(scope);
  scopeRef.current = scope;

  const requirements_request = () => requirements_of(jobId, runId);

  useEffect(() => {
    let shown = true;
    setBusy('Calculating material requirements…');
    setCurrent(null);
    setOpenPlan(null);
    requirements_of(jobId, runId)
      .then(
        (reply) => {
          if (!shown) return;
          setCurrent(reply);
          setPlanName(proposed_plan_name(reply, runId !== undefined));
        },
        (failure) => shown && setError(failure_text(failure)),
      )
      .finally(() => shown && setBusy(''));
    return () => {
      shown = false;
    };
  }, [jobId, runId]);

  useEffect(() => {
    let shown = true;
    send_request<Page<MaterialPlanItem>>({
      type: 'material_plans',
      jobId,
      ...(taskId ? { taskId } : {}),
      offset: plansOffset,
      limit: PLANS_PER_PAGE,
    }).then(
      (page) => shown && setPlans(page),
      (failure) => shown && setError(failure_text(failure)),
    );
    return () => {
      shown = false;
    };
  }, [jobId, taskId, plansOffset, plansReloads]);

  /** Runs one action under its busy text; `still()` tells whether its answer still belongs here. */
  const act = async (busyText: string, work: (still: () => boolean) => Promise<void>) => {
    const started = scope;
    const still = () => scopeRef.current === started;
    setBusy(busyText);
    setError('');
    try {
      await work(still);
    } catch (failure) {
      if (still()) setError(failure_text(failure));
    } finally {
      if (still()) setBusy('');
    }
  };

  const refresh = () =>
    act('Refreshing availability…', async (still) => {
      setSuccess('');
      try {
        const reply = await requirements_request();
        if (!still()) return;
        setCurrent(reply);
        setOpenPlan(null);
      } catch (failure) {
        if (still()) setCurrent(null);
        throw failure;
      }
    });

  const save = (requirements: Requirements) =>
    act('Saving material plan…', async (still) => {
      setSuccess('');
      const plan = await send_request<MaterialPlan>({
        type: 'save_material_plan',
        jobId,
        ...(runId ? { runId } : {}),
        name: planName,
        expectedRunIds: requirements.tasks.map((task) => task.runId),
      });
      if (!still()) return;
      setOpenPlan(plan);
      setCurrent(plan.requirements);
      setSuccess(plan.requirements.complete ? SAVED_COMPLETE : SAVED_INCOMPLETE);
      setPlansOffset(0);
      setPlansReloads((count) => count + 1);
    });

  const open = (planId: string) =>
    act('Opening saved material plan…', async (still) => {
      const plan = await send_request<MaterialPlan>({ type: 'material_plan', planId });
      if (still()) setOpenPlan(plan);
    });

  const exportPurchaseList = () =>
    act('Preparing purchase list…', async (still) => {
      const plan = openPlan;
      let requirements = plan?.requirements;
      if (!requirements) {
        requirements = await requirements_request();
        if (still()) setCurrent(requirements);
      }
      const name = plan?.name ?? (planName.trim() || `${requirements.jobName} materials`);
      const csv = purchase_list_csv(requirements, name, plan !== null, plan?.inputsChanged ?? false);
      await export_to_file(purchase_list_file_name(name), csv);
    });

  const blocked = blockedReason !== '';
  const isBusy = busy !== '';
  const shown = openPlan?.requirements ?? current;
  const hasTasks = (shown?.tasks.length ?? 0) > 0;
  const canSave = !isBusy && !blocked && planName.trim() !== '' && (current?.tasks.length ?? 0) > 0;
  const canExport = !isBusy && hasTasks && (openPlan !== null || !blocked);

  return (
    <section className="card requirements-panel" aria-label="Material requirements">
      <header className="panel-head">
        <div>
          <h2>{openPlan ? openPlan.name : 'Material requirements'}</h2>
          <p className="muted">
            {openPlan
              ? `Saved snapshot · ${local_date_time(openPlan.requirements.generatedAt)}`
              : 'Stock needed by these layouts, with available inventory counted once.'}
          </p>
        </div>
        <div className="page-actions">
          <button type="button" className="button" disabled={isBusy || blocked} onClick={() => void refresh()}>
            <RefreshCw aria-hidden="true" size={16} />
            {openPlan ? 'Current requirements' : 'Refresh availability'}
          </button>
          <button type="button" className="button" disabled={!canExport} onClick={() => void exportPurchaseList()}>
            <FileDown aria-hidden="true" size={16} />
            Export purchase list
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <SuccessBanner message={success} />
      {isBusy ? <BusyIndicator label={busy} /> : null}
      {!openPlan && blocked ? (
        <p className="warning-note" role="note">
          {blockedReason}
        </p>
      ) : null}

      {openPlan ? (
        <p className="snapshot-note">
          This snapshot records availability at the time it was saved. Refresh current requirements before buying or
          reserving stock.
          {openPlan.inputsChanged ? <strong> Inputs or cutting results have changed since this plan was saved.</strong> : null}
        </p>
      ) : null}

      {shown ? <RequirementsView requirements={shown} /> : null}

      {!openPlan ? (
        <form
          className="plan-save"
          onSubmit={(event) => {
            event.preventDefault();
            if (canSave && current) void save(current);
          }}
        >
          <Field label="Material plan name">
            <input value={planName} onChange={(event) => setPlanName(event.target.value)} />
          </Field>
          <button type="submit" className="button primary" disabled={!canSave}>
            Save material plan
          </button>
          <p className="muted small">
            Keep a planning snapshot without approving production. Availability is checked again when saving.
          </p>
        </form>
      ) : null}

      <section className="saved-plans" aria-labelledby="saved-plans-heading">
        <h3 id="saved-plans-heading">Saved material plans</h3>
        {plans && plans.total > 0 ? (
          <>
            <ul className="plan-list">
              {plans.items.map((plan) => (
                <li key={plan.id}>
                  <button
                    type="button"
                    className={openPlan?.id === plan.id ? 'plan-button active' : 'plan-button'}
                    aria-current={openPlan?.id === plan.id ? 'true' : undefined}
                    disabled={isBusy}
                    onClick={() => void open(plan.id)}
                  >
                    <span className="plan-name">{plan.name}</span>
                    <span className="plan-meta">
                      {`${local_date_time(plan.createdAt)} · ${plan.complete ? 'Saved' : 'Incomplete'}${plan.inputsChanged ? ' · Inputs changed' : ''}`}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
            {plans.total > PLANS_PER_PAGE ? (
              <Pager offset={plansOffset} total={plans.total} size={PLANS_PER_PAGE} onChange={setPlansOffset} />
            ) : null}
          </>
        ) : (
          <p className="muted">Saved plans will appear here. Planning does not require inventory or production approval.</p>
        )}
      </section>
    </section>
  );
}
