// @ts-check
// The three tabs: home, statistics and administration.

import { elementById } from '../shared/messageLines.js';
import { refreshAdmin } from './admin.js';
import { setShown } from './elements.js';
import { refreshStats } from './stats.js';

/** @type {Record<string, HTMLElement> | null} */
let view = null;

/** Each tab's content by its name, looked up once. */
export function tabsView() {
  view ??= { home: elementById('tab-home'), stats: elementById('tab-stats'), admin: elementById('tab-admin') };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetTabs() {
  view = null;
}

/** @param {string} name */
export function showTab(name) {
  for (const button of document.querySelectorAll('.tab-btn')) {
    button.classList.toggle('active', button.getAttribute('data-tab') === name);
  }
  for (const [tab, content] of Object.entries(tabsView())) setShown(content, tab === name);
  if (name === 'stats') refreshStats();
  else if (name === 'admin') refreshAdmin();
}

export function attachTabHandlers() {
  for (const button of document.querySelectorAll('.tab-btn')) {
    button.addEventListener('click', () => showTab(button.getAttribute('data-tab') ?? 'home'));
  }
}
