import { useEffect, useState } from 'react';
import { ALL_RECORDS_LIMIT, send_request } from '../../bridge/host';
import { grouped } from '../../lib/text/locale';
import { is_job_completed } from '../../records/entityData';
import { LOADING, UNAVAILABLE, linked_names, pending_names, record_lookup, type LinkedNames } from '../../records/linkedNames';
import type { Entity, Page } from '../../records/types';

function fetch_record(entityId: string): Promise<Entity> {
  return send_request<Entity>({ type: 'entity', entityId });
}

/**
 * Customer and project names of every record, each looked up once per list; the records
 * themselves count as loaded. Names that arrive after the list changed are dropped.
 */
export function useLinkedNames(records: readonly Entity[] | undefined): Map<string, LinkedNames> {
  const [names, setNames] = useState<Map<string, LinkedNames>>(new Map());
  useEffect(() => {
    if (!records) return;
    let current = true;
    setNames(new Map(records.map((record) => [record.id, pending_names(record)])));
    const lookup = record_lookup(records, fetch_record);
    for (const record of records) {
      void linked_names(record, lookup).then((resolved) => {
        if (current) setNames((previous) => new Map(previous).set(record.id, resolved));
      });
    }
    return () => {
      current = false;
    };
  }, [records]);
  return names;
}

/** "Jobs: 2 of 5 completed" of every project on the page, or "Loading…" / "Unavailable". */
export function useProjectProgress(projects: readonly Entity[] | undefined): Map<string, string> {
  const [progress, setProgress] = useState<Map<string, string>>(new Map());
  useEffect(() => {
    if (!projects) return;
    let current = true;
    setProgress(new Map(projects.map((project) => [project.id, LOADING])));
    for (const project of projects) {
      send_request<Page<Entity>>({
        type: 'entities',
        kind: 'job',
        parentId: project.id,
        query: '',
        offset: 0,
        limit: ALL_RECORDS_LIMIT,
      }).then(
        (jobs) => {
          const completed = jobs.items.filter(is_job_completed).length;
          const text = `${grouped(completed)} of ${grouped(jobs.total)} completed`;
          if (current) setProgress((previous) => new Map(previous).set(project.id, text));
        },
        () => {
          if (current) setProgress((previous) => new Map(previous).set(project.id, UNAVAILABLE));
        },
      );
    }
    return () => {
      current = false;
    };
  }, [projects]);
  return progress;
}
