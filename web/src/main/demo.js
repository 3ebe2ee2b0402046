// @ts-check
// The demo mode as the main page shows it: the banner, the status line and the
// buttons that enter and leave it. The flag itself lives in the shared module.

import { elementById, setDemoMode, showDemoAlert, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';
import { refreshAll } from './refresh.js';
import { showSignInButtons, statusView } from './status.js';

/** @type {{tryDemo: HTMLElement, exit: HTMLElement, example: HTMLElement} | null} */
let view = null;

/** The demo's buttons, looked up once. */
export function demoView() {
  view ??= { tryDemo: elementById('tryDemo'), exit: elementById('demoExit'), example: elementById('demoExample') };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetDemo() {
  view = null;
}

/** @param {boolean} on */
export async function switchDemoMode(on) {
  setDemoMode(on);
  await refreshAll();
}

/** Attaches the handlers of `tryDemo`, `demoExit` and `demoExample`. */
export function attachDemoHandlers() {
  const { tryDemo, exit, example } = demoView();
  tryDemo.addEventListener('click', () => {
    switchDemoMode(true);
  });
  exit.addEventListener('click', () => {
    switchDemoMode(false);
  });
  example.addEventListener('click', () => {
    showDemoAlert(false);
  });
}

/** The status line, banner and buttons while the demo mode is on. */
export function showDemoStatus() {
  const elements = statusView();
  setShown(elements.demoBanner, true);
  elements.status.textContent = translate('demo.status');
  elements.status.className = 'status demo';
  setShown(elements.adminTab, false);
  showSignInButtons(false);
}
