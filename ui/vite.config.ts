import tailwindcss from '@tailwindcss/vite';
import { execFileSync } from 'node:child_process';
import { defineConfig } from 'vite';

/** The first 12 digits of the source revision, or zeros outside a checkout (as the program itself reports). */
function source_revision(): string {
  try {
    const head = execFileSync('git', ['rev-parse', 'HEAD'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    return /^[0-9a-f]{40}$/.test(head) ? head.slice(0, 12) : '000000000000';
  } catch {
    return '000000000000';
  }
}

// The built page is embedded into the desktop program as a fixed set of files:
// the entry document, the main script in a few parts (below), one stylesheet
// and one module script per background worker. Workers are emitted as ES modules
// because the main script starts them with `type: "module"`.
export default defineConfig({
  plugins: [tailwindcss()],
  base: '/',
  define: { __TREVAMORIX_SOURCE_REVISION__: JSON.stringify(source_revision()) },
  server: { port: 1421, strictPort: true },
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    // Small images and fonts stay inside the stylesheet or script so no extra files appear.
    assetsInlineLimit: 1024 * 1024,
    rolldownOptions: {
      // React, the other libraries and the page's own code: each part stays well under the
      // size at which the build warns, and the entry document names all three, so the page
      // starts as it did from one script.
      output: {
        codeSplitting: {
          groups: [
            { name: 'react', test: /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            { name: 'libs', test: /[\\/]node_modules[\\/]/ },
          ],
        },
      },
      onwarn(warning, defaultHandler) {
        // Libraries marked "use client" for server rendering; the page has no server part.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        defaultHandler(warning);
      },
    },
  },
});
