// @ts-check
// The member's own group.

import { serverApi } from '../shared/messageLines.js';
import { byId, byIdOf } from './elements.js';
import { refreshStatus } from './status.js';

/** Sends the chosen group; the empty choice sends nothing (only an admin unassigns). */
export async function saveOrg() {
  const org = byIdOf('orgSelect', HTMLSelectElement).value;
  if (org === '') return;
  try {
    await serverApi.setMyOrg(org);
  } catch {
    return;
  }
  await refreshStatus();
}

export function attachOrgHandlers() {
  byId('saveOrg').addEventListener('click', () => {
    saveOrg();
  });
}
