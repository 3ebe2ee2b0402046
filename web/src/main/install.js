// @ts-check
// The warning of the store build when the installer version is present too.

import { commands, elementById, invoke } from '../shared/messageLines.js';
import { appInfo } from './appInfo.js';
import { setShown } from './elements.js';

/** @type {{banner: HTMLElement, openApps: HTMLElement} | null} */
let view = null;

/** The warning's elements, looked up once. */
export function installView() {
  view ??= { banner: elementById('directInstallBanner'), openApps: elementById('openAppsSettings') };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetInstall() {
  view = null;
}

/** Load step: shows `directInstallBanner` when the store build finds the installer version. */
export async function showDirectInstallWarning() {
  const { banner, openApps } = installView();
  openApps.addEventListener('click', () => {
    invoke(commands.open_apps_settings).catch(() => {});
  });
  if ((await appInfo()).variant !== 'store') return;
  let info = null;
  try {
    info = await invoke(commands.install_info);
  } catch {
    info = null;
  }
  setShown(banner, info?.direct_install_present === true);
}
