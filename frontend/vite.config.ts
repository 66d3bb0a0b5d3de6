import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const root = fileURLToPath(new URL('.', import.meta.url));

// The pages' content security policy allows the dev server's WebSocket only while serving.
function devConnectSource(): Plugin {
  let serving = false;
  return {
    name: 'plumora-dev-connect-source',
    configResolved(config) {
      serving = config.command === 'serve';
    },
    transformIndexHtml(html) {
      const source = serving ? ' ws://localhost:5173 ws://127.0.0.1:5173' : '';
      return html.replaceAll('%DEV_CONNECT_SRC%', source);
    },
  };
}

export default defineConfig({
  root,
  base: '/',
  plugins: [devConnectSource()],
  server: { host: 'localhost', port: 5173, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: `${root}index.html`,
        config: `${root}config.html`,
      },
    },
  },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'node',
  },
});
