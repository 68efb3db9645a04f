import { PendingPage } from '../PendingPage';

export function InventoryPage() {
  return <PendingPage eyebrow="YOUR WORKSHOP" title="Inventory" />;
}
