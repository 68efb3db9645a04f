interface TopBarProps {
  title: string;
  onOpenSettings: () => void;
}

export function TopBar({ title, onOpenSettings }: TopBarProps) {
  return (
    <header className="topbar">
      <nav className="breadcrumb" aria-label="Breadcrumb">
        <span>My workshop</span>
        <span className="breadcrumb-separator" aria-hidden="true">
          /
        </span>
        <span className="breadcrumb-current" aria-current="page">
          {title}
        </span>
      </nav>
      <div className="topbar-side">
        <span className="offline-ready">
          <span className="workspace-dot" aria-hidden="true" />
          Local · Offline ready
        </span>
        <button type="button" className="avatar" aria-label="Workspace settings" onClick={onOpenSettings}>
          W
        </button>
      </div>
    </header>
  );
}
