import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

// Build settings, taken from the environment at build (and test) time.
function httpsSetting(name, fallback) {
  const value = process.env[name] || fallback;
  let url;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`${name} must be an absolute https address, got ${JSON.stringify(value)}`);
  }
  if (url.protocol !== 'https:') {
    throw new Error(`${name} must be an https address, got ${JSON.stringify(value)}`);
  }
  return value;
}

const defaultServerUrl = httpsSetting('VITE_DEFAULT_SERVER_URL', 'https://zelk.vorn.example');
const privacyPageUrl = httpsSetting('VITE_PRIVACY_URL', 'https://vorn.example/zelk/privacy');

export default defineConfig({
  // Absolute asset paths: the pages are served from the root of the app origin.
  base: '/',
  define: {
    __VORN_DEFAULT_SERVER_URL__: JSON.stringify(defaultServerUrl),
    __VORN_PRIVACY_URL__: JSON.stringify(privacyPageUrl),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The web view supports module preload natively.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: {
        main: here('./index.html'),
        overlay: here('./overlay.html'),
        // The shared module is an entry of its own with all its exports, so both pages
        // get the whole of it, whatever one page happens to use today.
        messageLines: here('./src/shared/messageLines.js'),
      },
      preserveEntrySignatures: 'allow-extension',
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
    testTimeout: 20000,
  },
});
