// @ts-check
// The administration tab, for members whose role is "admin": search, group, ban and
// unban, and the reset of everyone's statistics.

import { element, elementById, isDemoMode, serverApi, translate } from '../shared/messageLines.js';
import { memberGroups } from './orgs.js';
import { refreshStats } from './stats.js';
import { currentMember } from './status.js';

/** @type {{search: HTMLInputElement, list: HTMLElement, reset: HTMLElement} | null} */
let view = null;

/** The search box, the list and the reset button, looked up once. */
export function adminView() {
  view ??= {
    search: /** @type {HTMLInputElement} */ (elementById('adminSearch')),
    list: elementById('adminList'),
    reset: elementById('resetStatsBtn'),
  };
  return view;
}

/** Number of the latest refresh; an older one's answer is not shown over a newer search. */
let latest = 0;

/** For tests: the state of a freshly loaded page. */
export function resetAdmin() {
  view = null;
  latest = 0;
}

/**
 * The group select of one member: the empty choice, then the codes; the empty choice sends null.
 * @param {any} member
 */
function groupSelect(member) {
  const select = /** @type {HTMLSelectElement} */ (element('select', 'admin-org'));
  const none = /** @type {HTMLOptionElement} */ (element('option', '', translate('org.unassigned')));
  none.value = '';
  select.append(none);
  for (const code of memberGroups) {
    const option = /** @type {HTMLOptionElement} */ (element('option', '', code));
    option.value = code;
    select.append(option);
  }
  const org = member?.org;
  select.value = typeof org === 'string' && memberGroups.includes(org) ? org : '';
  select.addEventListener('change', async () => {
    try {
      await serverApi.adminUpdateMember(member.id, { org: select.value === '' ? null : select.value });
    } catch {
      // Nothing is shown; the next refresh shows the group the server holds.
    }
  });
  return select;
}

/** @param {any} member */
function adminRow(member) {
  const banned = member?.banned === true;
  const row = element('div', banned ? 'admin-row banned' : 'admin-row');
  const name = String(member?.name ?? '');
  row.append(element('span', 'admin-name', member?.role === 'admin' ? `${name} ${translate('admin.admin')}` : name));
  row.append(groupSelect(member));
  const ban = /** @type {HTMLButtonElement} */ (
    element('button', banned ? 'unban' : 'ban', translate(banned ? 'admin.unban' : 'admin.ban'))
  );
  ban.type = 'button';
  ban.addEventListener('click', async () => {
    try {
      await serverApi.adminUpdateMember(member.id, { banned: !banned });
    } catch {
      return;
    }
    await refreshAdmin();
  });
  row.append(ban);
  return row;
}

/** Rebuilds the members list; only for a signed-in admin outside the demo mode. */
export async function refreshAdmin() {
  if (isDemoMode() || currentMember === null || currentMember.role !== 'admin') return;
  const mine = ++latest;
  /** @type {any[]} */
  let rows = [];
  try {
    const answer = await serverApi.adminListMembers(adminView().search.value.trim());
    rows = Array.isArray(answer) ? answer : [];
  } catch {
    rows = [];
  }
  if (mine !== latest) return;
  adminView().list.replaceChildren(...rows.map(adminRow));
}

/** Everyone's statistics back to zero, after the member confirmed it. */
export async function resetAllStats() {
  if (!window.confirm(translate('admin.resetConfirm'))) return;
  try {
    await serverApi.adminResetStats();
  } catch {
    return;
  }
  await refreshStats();
  await refreshAdmin();
}

/** Attaches the search box's and the reset button's handlers. */
export function attachAdminHandlers() {
  const { search, reset } = adminView();
  search.addEventListener('input', () => {
    refreshAdmin();
  });
  reset.addEventListener('click', () => {
    resetAllStats();
  });
}
