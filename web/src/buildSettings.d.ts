// Build settings that Vite writes into the pages (vite.config.js, `define`).
declare const __VORN_DEFAULT_SERVER_URL__: string;
declare const __VORN_PRIVACY_URL__: string;
