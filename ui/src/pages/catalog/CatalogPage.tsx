import { PendingPage } from '../PendingPage';

export function CatalogPage() {
  return <PendingPage eyebrow="YOUR WORKSHOP" title="Material catalog" />;
}
