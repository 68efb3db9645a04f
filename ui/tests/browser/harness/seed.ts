// Seeding a test host's database through the same data requests the page sends.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import type { TestHost } from './testhost';

/**
 * Runs trevamorix-driver on a data directory before a host is started on it: one line per
 * call, {"id":1,"cmd":"command","args":{"request":{...}}}; answers the driver's output lines
 * parsed. A refusal is an output line {"id":n,"err":"..."}, not an exception.
 */
export function run_driver(driver: string, dataHome: string, calls: object[]): Record<string, unknown>[] {
  const input = calls.map((call) => JSON.stringify(call)).join('\n') + '\n';
  const output = execFileSync(driver, [], { input, encoding: 'utf8', env: { ...process.env, XDG_DATA_HOME: dataHome } });
  return output
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}

export interface EntityRecord {
  id: string;
  kind: 'customer' | 'project' | 'job';
  name: string;
  parentId: string | null;
  customerId: string | null;
  data: Record<string, unknown> | null;
  updatedAt: string;
}

export function save_entity(
  host: TestHost,
  fields: { kind: EntityRecord['kind']; name: string; parentId?: string | null; customerId?: string | null },
): Promise<EntityRecord> {
  return host.request<EntityRecord>({
    type: 'save_entity',
    entity: {
      id: '',
      kind: fields.kind,
      name: fields.name,
      parentId: fields.parentId ?? null,
      customerId: fields.customerId ?? null,
      data: { notes: '', email: '', phone: '' },
      updatedAt: '',
    },
  });
}

/** Receives a bar lot of `quantity` pieces. */
export function receive_bars(host: TestHost, name: string, quantity: number, length = 6000): Promise<unknown> {
  return host.request({
    type: 'receive_stock',
    reason: 'Delivery',
    lot: {
      id: '',
      name,
      kind: '1d',
      material: 'Steel',
      grade: 'S235',
      profile: '40x40',
      length,
      quantity,
      reserved: 0,
      location: 'Rack A',
      isRemnant: false,
    },
  });
}

export function database_path(host: TestHost): string {
  return path.join(host.dataHome, 'com.halvorstane.trevamorix.desktop', 'trevamorix.sqlite');
}

/**
 * Runs SQL on the host's database with the sqlite3 program, for states that no data
 * request reaches on its own (the program leaves foreign keys unchecked). Prefer requests.
 */
export function run_sql(host: TestHost, sql: string): string {
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', database_path(host), sql], { encoding: 'utf8' });
}
