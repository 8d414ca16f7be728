import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// NORVA_UI_OUT lets the native build place the page in its own build tree.
const outDir = process.env.NORVA_UI_OUT || 'dist';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: '/',
  // The desktop program's report relay, fixed when the page is built.
  define: { __REPORT_RELAY_URL__: JSON.stringify(process.env.REPORT_RELAY_URL ?? '') },
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    benchmark: { include: ['bench/**/*.bench.ts'] },
    environment: 'node',
  },
});
