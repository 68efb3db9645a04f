// A React root in an element of its own for every test of a file, unmounted and removed after
// each, so one test's drawing never answers another's query.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';

export interface MountedRoot {
  host: HTMLDivElement;
  root: Root;
}

export function root_per_test(): MountedRoot {
  const mounted = {} as MountedRoot;
  beforeEach(() => {
    mounted.host = document.createElement('div');
    document.body.append(mounted.host);
    mounted.root = createRoot(mounted.host);
  });
  afterEach(async () => {
    await act(async () => mounted.root.unmount());
    mounted.host.remove();
  });
  return mounted;
}
