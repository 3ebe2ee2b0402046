// @ts-check
// What the main page does when its script runs.

import { applyTranslations, elementById } from '../shared/messageLines.js';
import { attachAdminHandlers } from './admin.js';
import { attachAdvancedHandlers, fillAdvancedSection, resetAdvanced } from './advanced.js';
import { resetAlertEvents, subscribeAlertEvents } from './alertEvents.js';
import { hotkeyView, pushSession, registerAlertKey, resetAlertKey } from './alertKey.js';
import { openPrivacyPage } from './browser.js';
import { attachCallsHandlers, callsRefreshMs, refreshCalls, resetCalls } from './calls.js';
import { attachDemoHandlers } from './demo.js';
import { showFirstRunPrompt } from './firstRun.js';
import { attachCaptureHandlers, resetCapture } from './hotkeyCapture.js';
import { showDirectInstallWarning } from './install.js';
import { attachLanguageHandlers, resetLanguage, showCurrentLanguage } from './language.js';
import { attachMicHandlers, refreshMicStatus } from './mic.js';
import { attachOrgHandlers, resetOrg } from './org.js';
import { refreshAll } from './refresh.js';
import { resetSignIn, signInView, startDiscordLogin } from './signIn.js';
import { attachStartupHandlers, refreshStartupSettings } from './startup.js';
import { attachStatsHandlers } from './stats.js';
import { resetStatus, statusView } from './status.js';
import { attachTabHandlers, resetTabs, tabsView } from './tabs.js';
import { setupUpdateCheck } from './update.js';
import { resetVoice, setupVoice } from './voice.js';

/** The repeating calls refresh of this page, once started. */
let callsTimer = /** @type {ReturnType<typeof setInterval> | null} */ (null);

/** For tests: stops what a load left running. */
export function stopMainPage() {
  if (callsTimer) clearInterval(callsTimer);
  callsTimer = null;
}

/** For tests: the whole page's state as a newly loaded page has it. */
export function resetMainPage() {
  stopMainPage();
  for (const reset of [resetAlertEvents, resetAlertKey, resetAdvanced, resetCalls, resetCapture, resetLanguage,
    resetOrg, resetSignIn, resetStatus, resetTabs, resetVoice]) {
    reset();
  }
}

function attachHandlers() {
  // Every element of the page's own features is looked up before anything is sent.
  statusView();
  tabsView();
  const { discordLogin, switchAccount } = signInView();
  for (const button of [discordLogin, switchAccount]) {
    button.addEventListener('click', () => {
      startDiscordLogin();
    });
  }
  hotkeyView().retry.addEventListener('click', () => {
    registerAlertKey();
  });
  elementById('privacyLink').addEventListener('click', openPrivacyPage);
  attachTabHandlers();
  attachAdvancedHandlers();
  attachLanguageHandlers();
  attachCaptureHandlers();
  attachOrgHandlers();
  attachCallsHandlers();
  attachDemoHandlers();
  attachStatsHandlers();
  attachAdminHandlers();
}

/**
 * @param {() => Promise<void>} step
 * @param {string | null} failureLine logged with the error; null ignores a failure
 */
async function guarded(step, failureLine) {
  try {
    await step();
  } catch (err) {
    if (failureLine !== null) console.error(failureLine, err);
  }
}

/**
 * Attaches the page's handlers and starts the load steps in order; from the session
 * on, none waits for the one before. Resolves once every started step has finished
 * (for tests).
 */
export function loadMainPage() {
  attachHandlers();
  applyTranslations(document);
  fillAdvancedSection();
  showCurrentLanguage();
  const started = [];
  started.push(pushSession());
  started.push(subscribeAlertEvents());
  started.push(guarded(refreshAll, 'refresh failed'));
  started.push(registerAlertKey());
  started.push(guarded(setupVoice, 'voice setup failed'));
  started.push(
    guarded(async () => {
      attachMicHandlers();
      await refreshMicStatus();
    }, 'microphone status failed'),
  );
  started.push(guarded(showDirectInstallWarning, 'direct install check failed'));
  started.push(
    guarded(async () => {
      attachStartupHandlers();
      await refreshStartupSettings();
      await showFirstRunPrompt();
    }, 'startup settings failed'),
  );
  started.push(guarded(setupUpdateCheck, null));
  stopMainPage();
  callsTimer = setInterval(() => {
    refreshCalls().catch((err) => console.error('calls refresh failed', err));
  }, callsRefreshMs);
  return Promise.all(started).then(() => {});
}
