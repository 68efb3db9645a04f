import type { Entity, EntityKind } from '../../records/types';
import { PendingPage } from '../PendingPage';

export interface ListPageProps {
  kind: EntityKind;
  onOpen: (entity: Entity) => void;
  parent?: Entity;
  onParentDeleted?: () => void;
}

const TITLES: Record<EntityKind, string> = { customer: 'Customers', project: 'Projects', job: 'Jobs' };

export function ListPage({ kind, parent }: ListPageProps) {
  if (parent) return <PendingPage eyebrow="PROJECT WORKSPACE" title={parent.name} />;
  return <PendingPage eyebrow="YOUR WORKSHOP" title={TITLES[kind]} />;
}
