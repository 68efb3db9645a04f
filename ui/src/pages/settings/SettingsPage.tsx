import { PendingPage } from '../PendingPage';

export interface SettingsPageProps {
  onOpenCatalog: () => void;
  onRestored: () => void;
}

export function SettingsPage(_props: SettingsPageProps) {
  return <PendingPage eyebrow="WORKSPACE" title="Settings" />;
}
