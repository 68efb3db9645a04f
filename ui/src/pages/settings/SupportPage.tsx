import { Check, Copy, Mail, ShieldCheck } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';
import { SUPPORT_EMAIL } from '../../app/identity';
import { app_version, failure_text, in_desktop_shell, open_url, write_clipboard } from '../../bridge/host';
import { EmptyState, ErrorBanner, SearchBox } from '../../widgets';
import { answers_found_text, matching_answers } from './questions';
import { support_details, support_mail_link } from './support';
import '../page.css';
import './settings.css';

export interface SupportPageProps {
  onOpenSettings: () => void;
  onOpenJobs: () => void;
}

const GUIDE: readonly [string, string][] = [
  ['Create a job', 'Open Jobs and create a job. Add a 1D cutting or 2D nesting task for the work you need to plan.'],
  [
    'Add parts & stock',
    'Enter your cut list and stock sizes, paste spreadsheet cells, or import a file. Check units, quantities and cutting rules.',
  ],
  [
    'Optimize & review',
    'Select Optimize, then review Results and the Unplaced tab. Changes to your inputs require a new optimization.',
  ],
  [
    'Export or produce',
    'Export your plan for the workshop, or add physical stock to Inventory and approve the plan for production.',
  ],
];

type CopyOutcome = 'copied' | 'failed' | null;

function useVersionText(): string {
  const [version, setVersion] = useState(in_desktop_shell ? 'Loading…' : 'Browser preview');
  useEffect(() => {
    if (!in_desktop_shell) return;
    let current = true;
    app_version().then(
      (text) => {
        if (current) setVersion(text);
      },
      () => {
        if (current) setVersion('Unavailable (check Settings)');
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return version;
}

export function SupportPage({ onOpenSettings, onOpenJobs }: SupportPageProps) {
  const version = useVersionText();
  const [error, setError] = useState('');
  const [search, setSearch] = useState('');
  const [emailOutcome, setEmailOutcome] = useState<CopyOutcome>(null);
  const [detailsOutcome, setDetailsOutcome] = useState<CopyOutcome>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);

  const details = support_details(version, in_desktop_shell, navigator.userAgent);
  const mailLink = support_mail_link(details);
  const searching = search.trim() !== '';
  const answers = matching_answers(search);

  function contact(event: MouseEvent<HTMLAnchorElement>) {
    if (!in_desktop_shell) return;
    event.preventDefault();
    setError('');
    open_url(mailLink).catch((failure) => {
      setError(`Could not open your email app. Email ${SUPPORT_EMAIL} directly. ${failure_text(failure)}`);
    });
  }

  async function copyEmail() {
    try {
      await write_clipboard(SUPPORT_EMAIL);
      setEmailOutcome('copied');
    } catch {
      setEmailOutcome('failed');
    }
  }

  async function copyDetails() {
    setDetailsOutcome(null);
    try {
      await write_clipboard(details);
      setDetailsOutcome('copied');
    } catch {
      setDetailsOutcome('failed');
      setDetailsOpen(true);
    }
  }

  return (
    <section className="page support-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">A LITTLE GUIDANCE, WHEN YOU NEED IT</p>
          <h1>Help &amp; support</h1>
          <p className="lead">Find an answer and get back to your workshop.</p>
        </div>
        <span className="badge">Guides available offline</span>
      </header>
      <ErrorBanner message={error} onDismiss={() => setError('')} />

      <div className="support-layout">
        <div className="support-main">
          <article className="card">
            <h2>Your first cutting plan</h2>
            <p className="muted">From a cut list to a plan in four steps.</p>
            <ol className="guide-steps">
              {GUIDE.map(([title, text], index) => (
                <li key={title}>
                  <span className="guide-number" aria-hidden="true">
                    {index + 1}
                  </span>
                  <div>
                    <h3>{title}</h3>
                    <p>{text}</p>
                  </div>
                </li>
              ))}
            </ol>
            <div>
              <button type="button" className="button primary" onClick={onOpenJobs}>
                Open jobs
              </button>
            </div>
          </article>

          <article className="card">
            <h2>Common questions</h2>
            <div role="search">
              <SearchBox value={search} onChange={setSearch} placeholder="Search help" />
            </div>
            {searching && answers.length > 0 ? (
              <p className="muted" role="status">
                {answers_found_text(answers.length)}
              </p>
            ) : null}
            {answers.length === 0 ? (
              <EmptyState
                title="No matching answers"
                action={
                  <button type="button" className="button" onClick={() => setSearch('')}>
                    Clear search
                  </button>
                }
              >
                Try a shorter search, or contact support for help.
              </EmptyState>
            ) : (
              // Remounted when a search starts or ends: found answers open, the full list starts closed.
              <div className="faq-list" key={searching ? 'found' : 'all'}>
                {answers.map((entry) => (
                  <details key={entry.question} open={searching || undefined}>
                    <summary>{entry.question}</summary>
                    <p>{entry.answer}</p>
                  </details>
                ))}
              </div>
            )}
          </article>
        </div>

        <aside className="support-aside" aria-label="Contact and app details">
          <article className="card">
            <h2>
              <Mail aria-hidden="true" size={18} /> Still need a hand?
            </h2>
            <p className="muted">
              Tell us what you were trying to do, what happened and the steps to reproduce it. Include the error message
              and a screenshot if useful.
            </p>
            <div>
              <a className="button primary" href={mailLink} onClick={contact}>
                Contact support
              </a>
            </div>
            <span className="support-email">{SUPPORT_EMAIL}</span>
            <div>
              <button type="button" className="button" onClick={() => void copyEmail()}>
                <Copy aria-hidden="true" size={16} /> Copy email address
              </button>
            </div>
            <p className="muted" role="status">
              {emailOutcome === 'copied'
                ? 'Email address copied.'
                : emailOutcome === 'failed'
                  ? 'Could not copy automatically. Select and copy the email address above.'
                  : ''}
            </p>
            <p className="footnote">Opens a prefilled draft in your email app for you to review and send.</p>
          </article>

          <article className="card">
            <h2>App details</h2>
            <p className="muted">Include these details when asking for help.</p>
            <dl className="detail-pair">
              <dt>Version</dt>
              <dd>{version}</dd>
            </dl>
            <div>
              <button type="button" className="button" onClick={() => void copyDetails()}>
                {detailsOutcome === 'copied' ? <Check aria-hidden="true" size={16} /> : <Copy aria-hidden="true" size={16} />}
                Copy app details
              </button>
            </div>
            {detailsOutcome === 'copied' ? (
              <p className="muted" role="status">
                App details copied.
              </p>
            ) : null}
            {detailsOutcome === 'failed' ? (
              <p className="copy-failed" role="alert">
                Could not copy automatically. Select and copy the details below.
              </p>
            ) : null}
            <details open={detailsOpen} onToggle={(event) => setDetailsOpen(event.currentTarget.open)}>
              <summary>View app details</summary>
              <textarea className="details-text" readOnly rows={7} aria-label="App details for support" value={details} />
            </details>
          </article>

          <article className="card">
            <h2>
              <ShieldCheck aria-hidden="true" size={18} /> Protect your local data
            </h2>
            <p className="muted">Make a backup before big changes, or restore one, from the Settings page.</p>
            <div>
              <button type="button" className="button" onClick={onOpenSettings}>
                Open settings
              </button>
            </div>
          </article>
        </aside>
      </div>
    </section>
  );
}
