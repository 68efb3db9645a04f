import { DatabaseBackup, Library, LoaderCircle } from 'lucide-react';
import { useEffect, useState } from 'react';
import { BUILT_IN_SOURCE_REVISION } from '../../app/identity';
import { choose_open_files, choose_save_path, failure_text, send_request } from '../../bridge/host';
import { ErrorBanner, Modal, SuccessBanner, VendorLink } from '../../widgets';
import { backup_file_name } from './support';
import '../page.css';
import './settings.css';

export interface SettingsPageProps {
  onOpenCatalog: () => void;
  onRestored: () => void;
}

interface Info {
  databasePath?: string;
  version?: string;
  sourceCommit?: string;
  backupError?: string | null;
}

export function SettingsPage({ onOpenCatalog, onRestored }: SettingsPageProps) {
  const [info, setInfo] = useState<Info | null>(null);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [backingUp, setBackingUp] = useState(false);
  const [restorePath, setRestorePath] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [restoreError, setRestoreError] = useState('');
  const busy = backingUp || restoring;

  useEffect(() => {
    let current = true;
    send_request<Info>({ type: 'info' }).then(
      (reply) => {
        if (current) setInfo(reply ?? {});
      },
      (failure) => {
        if (!current) return;
        setError(failure_text(failure));
        // The cards then show what the page knows of itself rather than waiting on.
        setInfo({});
      },
    );
    return () => {
      current = false;
    };
  }, []);

  async function createBackup() {
    setError('');
    setSuccess('');
    try {
      const path = await choose_save_path(backup_file_name(new Date()), ['sqlite']);
      if (path === null) return;
      setBackingUp(true);
      await send_request({ type: 'backup', path });
      setSuccess(`Backup saved to ${path}`);
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      setBackingUp(false);
    }
  }

  async function chooseBackup() {
    try {
      const chosen = await choose_open_files(['sqlite', 'db'], false);
      if (typeof chosen !== 'string') return;
      setRestoreError('');
      setRestorePath(chosen);
    } catch (failure) {
      setError(failure_text(failure));
    }
  }

  async function restore() {
    if (restorePath === null) return;
    setRestoring(true);
    setRestoreError('');
    try {
      await send_request({ type: 'restore', path: restorePath });
    } catch (failure) {
      setRestoreError(failure_text(failure));
      setRestoring(false);
      return;
    }
    setRestoring(false);
    setRestorePath(null);
    onRestored();
  }

  const revision = info?.sourceCommit ? info.sourceCommit.slice(0, 12) : BUILT_IN_SOURCE_REVISION;
  return (
    <section className="page settings-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">MAKE IT YOURS</p>
          <h1>Settings</h1>
          <p className="lead">Your workspace preferences and local data.</p>
        </div>
      </header>
      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <SuccessBanner message={success} />

      <div className="settings-grid">
        <article className="card">
          <h2>
            <Library aria-hidden="true" size={18} /> Material catalog
          </h2>
          <p className="muted">Create and search materials, grades, profiles, and storage locations in the catalog.</p>
          <div>
            <button type="button" className="button" onClick={onOpenCatalog}>
              Open material catalog
            </button>
          </div>
        </article>

        <article className="card">
          <h2>
            <DatabaseBackup aria-hidden="true" size={18} /> Backups &amp; recovery
          </h2>
          <p className="muted">
            All jobs, drawings, inventory and production records are stored on this computer. Daily backups keep the last
            seven copies.
          </p>
          {info?.backupError ? <ErrorBanner message={`Automatic backup failed: ${info.backupError}`} /> : null}
          {info === null ? (
            <p className="muted">Loading database location…</p>
          ) : info.databasePath ? (
            <code className="database-path">{info.databasePath}</code>
          ) : null}
          <div className="page-actions">
            <button type="button" className="button primary" disabled={busy} aria-busy={backingUp} onClick={() => void createBackup()}>
              {backingUp ? (
                <>
                  <LoaderCircle aria-hidden="true" size={16} className="spin" /> Creating backup…
                </>
              ) : (
                'Create backup'
              )}
            </button>
            <button type="button" className="button" disabled={busy} onClick={() => void chooseBackup()}>
              Restore backup
            </button>
          </div>
        </article>

        <article className="card about-card">
          <h2>Trevamorix Desktop</h2>
          <p>
            Developed by <VendorLink onError={setError} />
          </p>
          <p>Version {info?.version ?? '0.1.0'} · Optimization runs natively on this computer.</p>
          <p className="muted">
            Independent engine copies from source revision {revision}. No application quotas on parts or stock. Large runs
            depend on the available memory and processing time.
          </p>
        </article>
      </div>

      {restorePath !== null ? (
        <Modal title="Restore this backup?" onClose={() => (busy ? undefined : setRestorePath(null))}>
          <p>
            This replaces the current local database, including inventory and production records. A recovery copy of the
            current database will be saved first.
          </p>
          <code className="database-path">{restorePath}</code>
          <ErrorBanner message={restoreError} />
          <div className="modal-actions">
            <button type="button" className="button" disabled={busy} onClick={() => setRestorePath(null)}>
              Cancel
            </button>
            <button type="button" className="button danger" disabled={busy} onClick={() => void restore()}>
              {restoring ? 'Restoring…' : 'Restore database'}
            </button>
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
