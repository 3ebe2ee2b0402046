// @ts-check
// The demo mode as the main page shows it (banner, status line, its buttons); built
// by the demo feature. The flag itself lives in the shared module.

/** Attaches the handlers of `tryDemo`, `demoExit` and `demoExample`. */
export function attachDemoHandlers() {}

/** The status line, banner and buttons while the demo mode is on. */
export function showDemoStatus() {}
