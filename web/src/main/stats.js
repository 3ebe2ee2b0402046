// @ts-check
// The statistics tab: every member's requested and helped counts, searched by name.

import { element, elementById, isDemoMode, loadServerSettings, serverApi, translate } from '../shared/messageLines.js';

/** @type {{search: HTMLInputElement, list: HTMLElement} | null} */
let view = null;

/** The search box and the list, looked up once. */
export function statsView() {
  view ??= { search: /** @type {HTMLInputElement} */ (elementById('statsSearch')), list: elementById('statsList') };
  return view;
}

/** Number of the latest refresh; an older one's answer is not shown over a newer search. */
let latest = 0;

/** For tests: the state of a freshly loaded page. */
export function resetStats() {
  view = null;
  latest = 0;
}

/** The rows to show: none in demo mode or without a sign-in, none when the request fails. */
async function statsRows() {
  if (isDemoMode()) return [];
  // Nothing is asked of the server without a sign-in.
  if (loadServerSettings().token === '') return [];
  try {
    const rows = await serverApi.stats(statsView().search.value.trim());
    return Array.isArray(rows) ? rows : [];
  } catch {
    return [];
  }
}

/** @param {any} member */
function statRow(member) {
  const row = element('div', 'stat-row');
  const who = element('span', 'stat-who');
  who.append(element('span', 'stat-name', String(member?.name ?? '')));
  const org = member?.org;
  if (org !== null && org !== undefined && org !== '') who.append(element('span', 'org-tag', String(org)));
  row.append(
    who,
    element(
      'span',
      'muted stat-line',
      translate('stats.line', { req: member?.callsRequested ?? 0, helped: member?.responsesGiven ?? 0 }),
    ),
  );
  return row;
}

/** Rebuilds the list in the server's order once the answer is in. */
export async function refreshStats() {
  const mine = ++latest;
  const rows = await statsRows();
  if (mine !== latest) return;
  const { list } = statsView();
  if (rows.length === 0) {
    list.replaceChildren(element('p', 'muted', translate('stats.none')));
    return;
  }
  list.replaceChildren(...rows.map(statRow));
}

/** Every keystroke searches again, with no delay. */
export function attachStatsHandlers() {
  statsView().search.addEventListener('input', () => {
    refreshStats();
  });
}
