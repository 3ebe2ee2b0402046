// @ts-check
// The voice boxes and the voice message of an alert. The "alert-key" handler calls
// startVoiceCapture and finishVoiceCapture; a language change calls renderVoiceBoxes.

import { events, listenEvent } from '../shared/messageLines.js';
import { resetVoiceAlert } from './voiceAlert.js';
import { downloadVoiceModel, handleDownloadProgress, refreshVoiceModel, renderVoiceBox, resetVoiceBox, voiceBoxView } from './voiceBox.js';
import { attachVoiceTestHandlers, resetVoiceTest, retranslateVoiceTest } from './voiceTest.js';

export { finishVoiceCapture, startVoiceCapture } from './voiceAlert.js';

/** Load step: the handlers, the download progress events, then the model's status. */
export async function setupVoice() {
  voiceBoxView().download.addEventListener('click', () => {
    downloadVoiceModel();
  });
  attachVoiceTestHandlers();
  await listenEvent(events.voiceDownloadProgress, handleDownloadProgress);
  await refreshVoiceModel();
}

/** Redraws the voice boxes' texts in the page language. */
export function renderVoiceBoxes() {
  renderVoiceBox();
  retranslateVoiceTest();
}

/** For tests: the state of a freshly loaded page. */
export function resetVoice() {
  resetVoiceBox();
  resetVoiceTest();
  resetVoiceAlert();
}
