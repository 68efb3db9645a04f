import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

// The built page is embedded into the desktop program as a fixed set of files:
// the entry document, one main script, one stylesheet and one module script per
// background worker. Workers are emitted as ES modules because the main script
// starts them with `type: "module"`.
export default defineConfig({
  plugins: [tailwindcss()],
  base: '/',
  server: { port: 1421, strictPort: true },
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    // Small images and fonts stay inside the stylesheet or script so no extra files appear.
    assetsInlineLimit: 1024 * 1024,
    rolldownOptions: {
      onwarn(warning, defaultHandler) {
        // Libraries marked "use client" for server rendering; the page has no server part.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        defaultHandler(warning);
      },
    },
  },
});
