import { PendingPage } from '../PendingPage';

export interface ProductionPageProps {
  onOpenJob: (taskId: string) => Promise<void>;
}

export function ProductionPage(_props: ProductionPageProps) {
  return <PendingPage eyebrow="YOUR WORKSHOP" title="Production" />;
}
