// @ts-check
// The three tabs: home, statistics and administration.

import { refreshAdmin } from './admin.js';
import { byId, setShown } from './elements.js';
import { refreshStats } from './stats.js';

const tabNames = ['home', 'stats', 'admin'];

/** @param {string} name */
export function showTab(name) {
  for (const button of document.querySelectorAll('.tab-btn')) {
    button.classList.toggle('active', button.getAttribute('data-tab') === name);
  }
  for (const tab of tabNames) setShown(byId(`tab-${tab}`), tab === name);
  if (name === 'stats') refreshStats();
  else if (name === 'admin') refreshAdmin();
}

export function attachTabHandlers() {
  for (const button of document.querySelectorAll('.tab-btn')) {
    button.addEventListener('click', () => showTab(button.getAttribute('data-tab') ?? 'home'));
  }
}
