// @ts-check
// The names that the pages and the native side share, from config/contract.json.

import contract from '../../../config/contract.json';

/**
 * A frozen table from key to name that throws for a key it lacks, so a misspelt name
 * fails where it is used instead of sending `undefined`.
 * @param {string[]} names
 * @param {(name: string) => string} keyOf
 * @returns {Readonly<Record<string, string>>}
 */
function nameTable(names, keyOf) {
  /** @type {Record<string, string>} */
  const table = {};
  for (const name of names) table[keyOf(name)] = name;
  Object.freeze(table);
  return new Proxy(table, {
    get(target, key) {
      if (typeof key === 'string' && Object.hasOwn(target, key)) return target[key];
      // Probes by symbol and by promise resolution are not names.
      if (typeof key === 'symbol' || key === 'then') return undefined;
      throw new Error(`no such name in the page–native contract: ${String(key)}`);
    },
  });
}

/** "alert-key" → "alertKey". @param {string} name */
function camelCase(name) {
  return name.replace(/-([a-z0-9])/g, (_match, letter) => letter.toUpperCase());
}

/**
 * The program's commands, by their own names: `commands.alert_set_session`.
 * @type {Readonly<Record<string, string>>}
 */
export const commands = nameTable(
  contract.commands.map((command) => command.name),
  (name) => name,
);

/**
 * The events, in camelCase: `events.alertKey` is "alert-key".
 * @type {Readonly<Record<string, string>>}
 */
export const events = nameTable(contract.events, camelCase);

/**
 * The window labels: `windowLabels.main`, `windowLabels.overlay`.
 * @type {Readonly<Record<string, string>>}
 */
export const windowLabels = nameTable(contract.windows, (name) => name);
