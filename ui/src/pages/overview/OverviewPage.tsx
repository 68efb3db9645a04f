import { ArrowRight, Briefcase } from 'lucide-react';
import { useEffect, useState } from 'react';
import { failure_text, in_desktop_shell, send_request } from '../../bridge/host';
import type { NavigationSection } from '../../frame/sections';
import { grouped, local_date } from '../../lib/text/locale';
import type { Dashboard, Entity, Page } from '../../records/types';
import { ErrorBanner } from '../../widgets';
import { CuttingIllustration } from './CuttingIllustration';

export interface OverviewPageProps {
  onCreate: (kind: 'project' | 'job') => void;
  onOpen: (entity: Entity) => void;
  onNavigate: (section: NavigationSection) => void;
}

const METRICS: readonly { key: keyof Dashboard; label: string; detail: string }[] = [
  { key: 'projects', label: 'Projects', detail: 'Organized in one place' },
  { key: 'jobs', label: 'Cutting jobs', detail: '1D and 2D work' },
  { key: 'available', label: 'Available stock', detail: 'Ready for your next plan' },
  { key: 'reserved', label: 'Reserved pieces', detail: 'Assigned to production' },
];

const WORKFLOW: readonly [string, string][] = [
  ['01', 'Add parts & stock'],
  ['02', 'Optimize your layout'],
  ['03', 'Approve & reserve'],
  ['04', 'Cut & record'],
];

function metric_number(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function OverviewPage({ onCreate, onOpen, onNavigate }: OverviewPageProps) {
  const [dashboard, setDashboard] = useState<Dashboard>({});
  const [recentJobs, setRecentJobs] = useState<Entity[]>([]);
  const [error, setError] = useState('');

  useEffect(() => {
    if (!in_desktop_shell) return;
    // Replies that come back after the overview was left are dropped.
    let shown = true;
    const fail = (failure: unknown) => {
      if (shown) setError(failure_text(failure));
    };
    send_request<Page<Entity>>({ type: 'entities', kind: 'job', query: '', offset: 0, limit: 4 }).then((page) => {
      if (shown) setRecentJobs(Array.isArray(page?.items) ? page.items : []);
    }, fail);
    send_request<Dashboard>({ type: 'dashboard' }).then((reply) => {
      if (shown) setDashboard(reply ?? {});
    }, fail);
    return () => {
      shown = false;
    };
  }, []);

  return (
    <section className="page overview">
      <ErrorBanner message={error} />

      <header className="overview-hero">
        <div>
          <p className="eyebrow">A CLEAR PLAN. A BETTER CUT.</p>
          <h1>Ready for your next project.</h1>
          <p className="lead">Plan your cuts, make the most of your material, and keep work moving.</p>
        </div>
        <button type="button" className="button primary" onClick={() => onCreate('project')}>
          New project
        </button>
      </header>

      <div className="metrics">
        {METRICS.map((metric) => (
          <article key={metric.key} className="metric-card">
            <span className="metric-label">{metric.label}</span>
            <strong className="metric-value">{grouped(metric_number(dashboard[metric.key]))}</strong>
            <span className="metric-detail">{metric.detail}</span>
          </article>
        ))}
      </div>

      <div className="overview-start">
        <article className="start-card">
          <p className="eyebrow">FROM FIRST PART TO FINAL PLAN</p>
          <h2>
            Good work starts
            <br />
            with a clear layout.
          </h2>
          <p>Bring your cut list or drawings. We’ll help you turn them into a practical plan for your workshop.</p>
          <div className="start-actions">
            <button type="button" className="button primary" onClick={() => onCreate('project')}>
              Create a project
            </button>
            <button type="button" className="text-button" onClick={() => onCreate('job')}>
              Start a standalone job
            </button>
          </div>
          <p className="footnote">No part or stock quotas · Works offline</p>
        </article>
        <CuttingIllustration />
      </div>

      <section className="recent-jobs" aria-labelledby="recent-jobs-heading">
        <div className="section-head">
          <div>
            <h2 id="recent-jobs-heading">Pick up where you left off</h2>
            <p>Your recent cutting jobs</p>
          </div>
          <button type="button" className="text-button" onClick={() => onNavigate('job')}>
            View all jobs <ArrowRight aria-hidden="true" size={14} />
          </button>
        </div>
        {recentJobs.length > 0 ? (
          <ul className="recent-list">
            {recentJobs.map((job) => (
              <li key={job.id}>
                <button type="button" className="recent-job" onClick={() => onOpen(job)}>
                  <Briefcase aria-hidden="true" size={18} />
                  <span className="recent-name">{job.name}</span>
                  <span className="recent-date">{local_date(job.updatedAt)}</span>
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <div className="recent-empty">
            <h3>Your next job belongs here.</h3>
            <p>Once you create a job, you can return to it from this screen.</p>
            <button type="button" className="button" onClick={() => onCreate('job')}>
              Create a job
            </button>
          </div>
        )}
      </section>

      <ol className="workflow">
        {WORKFLOW.map(([number, label]) => (
          <li key={number}>
            <span className="workflow-number">{number}</span>
            <span>{label}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
