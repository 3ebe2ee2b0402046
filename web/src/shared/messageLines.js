// @ts-check
// The module shared by both pages. It keeps no state: what must last is in local storage.

export { invoke, listenEvent, emitEventTo } from './bridge.js';
export { commands, events, windowLabels } from './contract.js';
export { element, elementById } from './view.js';
export {
  storageKeys,
  defaultServerUrl,
  privacyPageUrl,
  retiredTunnelHosts,
  loadServerSettings,
  saveServerSettings,
  isDemoMode,
} from './storage.js';
export { ApiError, apiRequest, pollDiscordLogin, serverApi, liveFeedUrl } from './api.js';
export {
  supportedLanguages,
  languageNames,
  translationTables,
  currentLanguage,
  setLanguage,
  translate,
  applyTranslations,
} from './i18n.js';
export {
  splitMessageLines,
  renderMessageLines,
  renderCallMessage,
  demoCall,
  setDemoMode,
  showDemoAlert,
} from './lines.js';
