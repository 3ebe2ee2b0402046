// @ts-check
// Everything the page shows from the server, refreshed in turn.

import { refreshAdmin } from './admin.js';
import { refreshCalls } from './calls.js';
import { refreshStats } from './stats.js';
import { refreshStatus } from './status.js';

/** The status first: the calls and the tabs read the member it finds. */
export async function refreshAll() {
  await refreshStatus();
  await refreshCalls();
  await refreshStats();
  await refreshAdmin();
}
