import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// Builds the development harness (fake shell and core) from the page's own entry document, with
// the harness script in place of the main script, into a folder outside the page's output.
export default defineConfig({
  root: new URL('..', import.meta.url).pathname,
  plugins: [
    react(),
    tailwindcss(),
    {
      name: 'norva-harness',
      transformIndexHtml: { order: 'pre', handler: (html) => html.replace('/src/main.tsx', '/dev/harness.ts') },
    },
  ],
  build: {
    outDir: process.env.NORVA_HARNESS_OUT || '/tmp/norva-harness',
    emptyOutDir: true,
  },
});
