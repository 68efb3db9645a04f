import { useCallback, useRef, useState } from 'react';
import { failure_text, in_desktop_shell, send_request } from '../bridge/host';
import { CatalogPage } from '../pages/catalog/CatalogPage';
import { InventoryPage } from '../pages/inventory/InventoryPage';
import { OverviewPage } from '../pages/overview/OverviewPage';
import { ProductionPage } from '../pages/production/ProductionPage';
import { EntityEditor } from '../pages/records/EntityEditor';
import { JobPage } from '../pages/records/JobPage';
import { ListPage } from '../pages/records/ListPage';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { SupportPage } from '../pages/settings/SupportPage';
import { TaskWorkspacePage } from '../pages/task/TaskWorkspacePage';
import type { Entity, Task } from '../records/types';
import { ErrorBanner } from '../widgets';
import { LeaveGuard } from './LeaveGuard';
import { frame_title, type Section } from './sections';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { useCloseRequest } from './useCloseRequest';

export interface AppProps {
  /** The save-before-leaving slot; a test page may hand in its own to drive it. */
  leaveGuard?: LeaveGuard;
}

/** The application frame: sidebar, top bar, error banner and the one page on show. */
export function App({ leaveGuard }: AppProps) {
  const ownGuard = useRef<LeaveGuard | null>(null);
  if (!leaveGuard && !ownGuard.current) ownGuard.current = new LeaveGuard();
  const guard = leaveGuard ?? ownGuard.current!;

  const [section, setSection] = useState<Section>('home');
  const [selectedEntity, setSelectedEntity] = useState<Entity | null>(null);
  const [openTask, setOpenTask] = useState<Task | null>(null);
  const [newEntityKind, setNewEntityKind] = useState<'project' | 'job' | null>(null);
  const [frameError, setFrameError] = useState('');
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [contentGeneration, setContentGeneration] = useState(0);

  const navigate = useCallback(
    async (next: Section) => {
      try {
        await guard.run();
      } catch (failure) {
        setFrameError(failure_text(failure));
        return;
      }
      setOpenTask(null);
      setSelectedEntity(null);
      setSection(next);
    },
    [guard],
  );
  const goTo = useCallback((next: Section) => void navigate(next), [navigate]);

  const openEntity = useCallback((entity: Entity) => {
    if (entity.kind !== 'project' && entity.kind !== 'job') return;
    setSelectedEntity(entity);
    setOpenTask(null);
    setSection(entity.kind);
  }, []);

  const openTaskOfProduction = useCallback(
    async (taskId: string) => {
      const task = await send_request<Task>({ type: 'task', taskId });
      const job = await send_request<Entity>({ type: 'entity', entityId: task.jobId });
      await guard.run();
      openEntity(job);
      setOpenTask(task);
    },
    [guard, openEntity],
  );

  const onRestored = useCallback(() => {
    setContentGeneration((generation) => generation + 1);
    setSelectedEntity(null);
    setOpenTask(null);
    setSection('home');
  }, []);

  useCloseRequest(guard, setFrameError);

  function content() {
    if (openTask) {
      return (
        <TaskWorkspacePage
          key={openTask.id}
          taskId={openTask.id}
          beforeLeave={guard}
          onBack={() => setOpenTask(null)}
          onOpenTask={setOpenTask}
          onOpenInventory={() => goTo('inventory')}
        />
      );
    }
    switch (section) {
      case 'home':
        return <OverviewPage onCreate={setNewEntityKind} onOpen={openEntity} onNavigate={goTo} />;
      case 'inventory':
        return <InventoryPage />;
      case 'catalog':
        return <CatalogPage />;
      case 'production':
        return <ProductionPage onOpenJob={openTaskOfProduction} />;
      case 'support':
        return <SupportPage onOpenSettings={() => goTo('settings')} onOpenJobs={() => goTo('job')} />;
      case 'settings':
        return <SettingsPage onOpenCatalog={() => goTo('catalog')} onRestored={onRestored} />;
      default:
        break;
    }
    if (section === 'job' && selectedEntity?.kind === 'job') {
      return (
        <JobPage key={selectedEntity.id} job={selectedEntity} onBack={() => setSelectedEntity(null)} onOpenTask={setOpenTask} />
      );
    }
    if (section === 'project' && selectedEntity?.kind === 'project') {
      return (
        <ListPage
          key={`project:${selectedEntity.id}`}
          kind="job"
          parent={selectedEntity}
          onOpen={openEntity}
          onParentDeleted={() => setSelectedEntity(null)}
        />
      );
    }
    return <ListPage key={section} kind={section} onOpen={openEntity} />;
  }

  return (
    <div className="app">
      <Sidebar
        section={section}
        collapsed={sidebarCollapsed}
        onNavigate={goTo}
        onToggle={() => setSidebarCollapsed((collapsed) => !collapsed)}
        onError={setFrameError}
      />
      <div className="main">
        <TopBar title={frame_title(section, selectedEntity, openTask)} onOpenSettings={() => goTo('settings')} />
        <ErrorBanner message={frameError} onDismiss={() => setFrameError('')} />
        {in_desktop_shell ? null : (
          <div className="preview-notice" role="note">
            This is a preview of Trevamorix. Open the desktop application to use your database and the native cutting
            engines.
          </div>
        )}
        <main className="content" key={contentGeneration}>
          {content()}
        </main>
      </div>
      {newEntityKind ? (
        <EntityEditor
          kind={newEntityKind}
          onClose={() => setNewEntityKind(null)}
          onSaved={(entity) => {
            setNewEntityKind(null);
            openEntity(entity);
          }}
        />
      ) : null}
    </div>
  );
}
