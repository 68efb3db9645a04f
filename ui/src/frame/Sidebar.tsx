import {
  Boxes,
  Briefcase,
  Factory,
  FolderKanban,
  House,
  Library,
  LifeBuoy,
  PanelLeftClose,
  PanelLeftOpen,
  Scissors,
  Settings,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { VendorLink } from '../widgets';
import { NAVIGATION, type NavigationSection, type Section } from './sections';

const ICONS: Record<NavigationSection, LucideIcon> = {
  home: House,
  project: FolderKanban,
  job: Briefcase,
  inventory: Boxes,
  catalog: Library,
  customer: Users,
  production: Factory,
};

interface SidebarProps {
  section: Section;
  collapsed: boolean;
  onNavigate: (section: Section) => void;
  onToggle: () => void;
  onError: (message: string) => void;
}

export function Sidebar({ section, collapsed, onNavigate, onToggle, onError }: SidebarProps) {
  return (
    <aside className={collapsed ? 'sidebar collapsed' : 'sidebar'}>
      <button type="button" className="brand" aria-label="Trevamorix overview" onClick={() => onNavigate('home')}>
        <span className="brand-mark" aria-hidden="true">
          <Scissors size={18} />
        </span>
        <span className="brand-text sidebar-label">
          <span className="brand-name">Trevamorix</span>
          <span className="brand-edition">DESKTOP</span>
        </span>
      </button>
      <p className="credit sidebar-label">
        by <VendorLink onError={onError} />
      </p>

      <div className="workspace-badge sidebar-label">
        <span className="workspace-letter" aria-hidden="true">
          W
        </span>
        <span className="workspace-text">
          <span className="workspace-name">My workshop</span>
          <span className="workspace-kind">Local workspace</span>
        </span>
        <span className="workspace-dot" aria-hidden="true" />
      </div>

      <nav className="sidebar-nav" aria-label="Workspace">
        <h2 className="sidebar-heading sidebar-label">WORKSPACE</h2>
        {NAVIGATION.map(({ id, label }) => {
          const Icon = ICONS[id];
          const active = section === id;
          return (
            <button
              key={id}
              type="button"
              className={active ? 'nav-button active' : 'nav-button'}
              title={label}
              aria-current={active ? 'page' : undefined}
              onClick={() => onNavigate(id)}
            >
              <Icon aria-hidden="true" size={18} />
              <span className="sidebar-label">{label}</span>
            </button>
          );
        })}
      </nav>

      <div className="sidebar-foot">
        <div className="offline-note sidebar-label">
          <strong>Made for offline work</strong>
          <span>Your files stay on this computer.</span>
        </div>
        <button
          type="button"
          className={section === 'support' ? 'nav-button active' : 'nav-button'}
          title="Help & support"
          aria-current={section === 'support' ? 'page' : undefined}
          onClick={() => onNavigate('support')}
        >
          <LifeBuoy aria-hidden="true" size={18} />
          <span className="sidebar-label">Help &amp; support</span>
        </button>
        <button type="button" className="nav-button" title="Settings" onClick={() => onNavigate('settings')}>
          <Settings aria-hidden="true" size={18} />
          <span className="sidebar-label">Settings</span>
        </button>
        <button
          type="button"
          className="nav-button sidebar-toggle"
          aria-label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          aria-expanded={!collapsed}
          onClick={onToggle}
        >
          {collapsed ? <PanelLeftOpen aria-hidden="true" size={18} /> : <PanelLeftClose aria-hidden="true" size={18} />}
          <span className="sidebar-label">Collapse sidebar</span>
        </button>
      </div>
    </aside>
  );
}
