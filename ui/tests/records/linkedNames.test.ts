import { describe, expect, test } from 'vitest';
import { linked_names, pending_names, record_lookup } from '../../src/records/linkedNames';
import type { Entity } from '../../src/records/types';

function record(id: string, kind: Entity['kind'], fields: Partial<Entity> = {}): Entity {
  return { id, kind, name: id.toUpperCase(), parentId: null, customerId: null, data: null, updatedAt: '', ...fields };
}

const CUSTOMERS = [record('c1', 'customer'), record('c2', 'customer')];
const PROJECTS = [record('p1', 'project', { customerId: 'c1' }), record('p2', 'project', { customerId: null })];

function fake_host(failing: string[] = []) {
  const asked: string[] = [];
  const all = new Map([...CUSTOMERS, ...PROJECTS].map((entry) => [entry.id, entry]));
  const fetch = async (id: string) => {
    asked.push(id);
    if (failing.includes(id) || !all.has(id)) throw new Error('Query returned no rows');
    return all.get(id)!;
  };
  return { asked, fetch };
}

describe('linked names', () => {
  test('24 jobs look each project and customer up once', async () => {
    const jobs = Array.from({ length: 24 }, (_, index) =>
      record(`j${index}`, 'job', {
        parentId: index % 3 === 0 ? 'p1' : index % 3 === 1 ? 'p2' : null,
        customerId: index % 3 === 2 ? 'c2' : 'c9',
      }),
    );
    const host = fake_host();
    const lookup = record_lookup(jobs, host.fetch);
    const names = await Promise.all(jobs.map((job) => linked_names(job, lookup)));
    expect([...host.asked].sort()).toEqual(['c1', 'c2', 'p1', 'p2']);
    expect(names.slice(0, 3)).toEqual([
      // A job in a project shows the project's customer, not its own stale one.
      { customer: 'C1', project: 'P1' },
      { customer: 'No customer assigned', project: 'P2' },
      { customer: 'C2', project: 'Standalone' },
    ]);
  });

  test('records at hand are not asked for; failures read Unavailable', async () => {
    const host = fake_host(['c1']);
    const lookup = record_lookup([PROJECTS[0]!], host.fetch);
    expect(await linked_names(record('j', 'job', { parentId: 'p1' }), lookup)).toEqual({ customer: 'Unavailable', project: 'P1' });
    expect(await linked_names(record('j', 'job', { parentId: 'gone' }), lookup)).toEqual({
      customer: 'Unavailable',
      project: 'Unavailable',
    });
    expect(await linked_names(record('p', 'project', { customerId: 'c2' }), lookup)).toEqual({ customer: 'C2', project: 'Standalone' });
    expect(host.asked).toEqual(['c1', 'gone', 'c2']);
  });

  test.each([
    [record('j', 'job', { parentId: 'p1' }), { customer: 'Loading…', project: 'Loading…' }],
    [record('j', 'job', { customerId: 'c1' }), { customer: 'Loading…', project: 'Standalone' }],
    [record('p', 'project'), { customer: 'No customer assigned', project: 'Standalone' }],
  ])('while looking up, %o reads %o', (entry, pending) => {
    expect(pending_names(entry)).toEqual(pending);
  });
});
