import { PendingPage } from '../PendingPage';

export interface SupportPageProps {
  onOpenSettings: () => void;
  onOpenJobs: () => void;
}

export function SupportPage(_props: SupportPageProps) {
  return <PendingPage eyebrow="HELP" title="Help & support" />;
}
