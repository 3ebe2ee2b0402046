// @ts-check
// Which build the page runs in, asked of the native side once per load.

import { commands, invoke } from '../shared/messageLines.js';

/** @typedef {{variant: string, version: string}} AppInfo */

/** @type {Promise<AppInfo> | null} */
let asked = null;

/**
 * The build's variant and version, shared by every caller of this load. A failure, or an
 * answer without a text variant, counts as the "direct" build with no version.
 * @returns {Promise<AppInfo>}
 */
export function appInfo() {
  asked ??= invoke(commands.app_info).then(
    (info) => ({
      variant: typeof info?.variant === 'string' ? info.variant : 'direct',
      version: typeof info?.version === 'string' ? info.version : '',
    }),
    () => ({ variant: 'direct', version: '' }),
  );
  return asked;
}

/** For tests: the state of a freshly loaded page. */
export function resetAppInfo() {
  asked = null;
}
