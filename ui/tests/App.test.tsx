// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test } from 'vitest';
import { App } from '../src/App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('the frame renders its brand and content area', async () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => root.render(<App />));
  expect(host.textContent).toContain('Trevamorix');
  expect(host.querySelector('[data-testid="content"]')).not.toBeNull();
  await act(async () => root.unmount());
  host.remove();
});
