// @ts-check
// The member's own group.

import { elementById, serverApi } from '../shared/messageLines.js';
import { refreshStatus } from './status.js';

/** @type {{select: HTMLSelectElement, save: HTMLElement} | null} */
let view = null;

/** The organisation's elements, looked up once. */
export function orgView() {
  view ??= { select: /** @type {HTMLSelectElement} */ (elementById('orgSelect')), save: elementById('saveOrg') };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetOrg() {
  view = null;
}

/** Sends the chosen group; the empty choice sends nothing (only an admin unassigns). */
export async function saveOrg() {
  const org = orgView().select.value;
  if (org === '') return;
  try {
    await serverApi.setMyOrg(org);
  } catch {
    return;
  }
  await refreshStatus();
}

export function attachOrgHandlers() {
  orgView().save.addEventListener('click', () => {
    saveOrg();
  });
}
