// The crash-recovery copy of a task's unsaved edits, kept in the web view's browser
// database so it outlives a crash or a closed window.
import type { TaskRow } from '../../records/types';
import type { SettingsDocument } from './settings';

export const RECOVERY_DATABASE = 'trevamorix-edit-recovery';
export const RECOVERY_STORE = 'drafts';

/** The unsaved edits of one task, as they stood against `revision`. */
export interface RecoveryDraft {
  taskId: string;
  revision: number;
  /** The pending changes in order: a row to write, or null for a deletion. */
  rows: [string, TaskRow | null][];
  settings: SettingsDocument | null;
  /** ISO-8601 UTC time with milliseconds and "Z". */
  recordedAt: string;
}

export interface RecoveryStore {
  read(taskId: string): Promise<RecoveryDraft | null>;
  /** Replaces the task's draft, or deletes it when the draft holds no rows and no settings. */
  write(draft: RecoveryDraft): Promise<void>;
}

function request_result<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('The browser database refused the request.'));
  });
}

function transaction_done(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error('The browser database refused the write.'));
    transaction.onabort = () => reject(transaction.error ?? new Error('The browser database dropped the write.'));
  });
}

function open_database(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(RECOVERY_DATABASE, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(RECOVERY_STORE)) {
        request.result.createObjectStore(RECOVERY_STORE, { keyPath: 'taskId' });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('The browser database could not be opened.'));
    request.onblocked = () => reject(new Error('The browser database is blocked by another window.'));
  });
}

export function is_empty_draft(draft: Pick<RecoveryDraft, 'rows' | 'settings'>): boolean {
  return draft.rows.length === 0 && draft.settings === null;
}

/**
 * A store over one browser database factory, or a store that reads nothing and writes
 * nothing where the web view has none. The database is opened on first use and the
 * connection shared; when opening fails, every later call fails the same way.
 */
export function create_recovery_store(factory: IDBFactory | null | undefined): RecoveryStore {
  if (!factory) {
    return { read: async () => null, write: async () => undefined };
  }
  let opened: Promise<IDBDatabase> | null = null;
  const database = () => (opened ??= open_database(factory));

  return {
    async read(taskId) {
      const db = await database();
      const transaction = db.transaction(RECOVERY_STORE, 'readonly');
      const found = await request_result(transaction.objectStore(RECOVERY_STORE).get(taskId));
      return (found as RecoveryDraft | undefined) ?? null;
    },
    async write(draft) {
      const db = await database();
      const transaction = db.transaction(RECOVERY_STORE, 'readwrite');
      const store = transaction.objectStore(RECOVERY_STORE);
      if (is_empty_draft(draft)) store.delete(draft.taskId);
      else store.put(draft);
      await transaction_done(transaction);
    },
  };
}

let pageStore: RecoveryStore | null = null;

/** The page's one store, over the web view's browser database when it has one. */
export function page_recovery_store(): RecoveryStore {
  return (pageStore ??= create_recovery_store(typeof indexedDB === 'undefined' ? null : indexedDB));
}
