// @ts-check
// The push-to-talk voice test: records while the button is held, then shows the
// transcript and the times. Nothing of it is filtered or sent to the server.

import { commands, currentLanguage, elementById, invoke, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';
import { modelDownloaded, renderVoiceBox, seconds, voiceBoxView, voiceState } from './voiceBox.js';

/** A test recording stops by itself after this long. */
export const voiceTestMaxMs = 15000;
/** How often the elapsed time is redrawn. */
export const voiceTestTickMs = 100;
/** Shorter audio is treated as a plain press. */
export const minAudioMs = 400;

/** @type {{state: HTMLElement, result: HTMLElement, resultText: HTMLElement, resultTimes: HTMLElement} | null} */
let view = null;

function testView() {
  view ??= {
    state: elementById('voiceState'),
    result: elementById('voiceResult'),
    resultText: elementById('voiceResultText'),
    resultTimes: elementById('voiceResultTimes'),
  };
  return view;
}

let stopRequested = false;
let startedAt = 0;
/** @type {ReturnType<typeof setInterval> | null} */
let tick = null;
/** @type {ReturnType<typeof setTimeout> | null} */
let stopTimer = null;
/** The result shows the grey no-speech text, translated again on a language change. */
let showingNoSpeech = false;

function clearTimers() {
  if (tick) clearInterval(tick);
  if (stopTimer) clearTimeout(stopTimer);
  tick = null;
  stopTimer = null;
}

/** For tests: the state of a freshly loaded page. */
export function resetVoiceTest() {
  clearTimers();
  stopRequested = false;
  startedAt = 0;
  showingNoSpeech = false;
  view = null;
}

/** @param {string} text */
function showState(text) {
  testView().state.textContent = text;
}

function showElapsed() {
  showState(translate('voice.recording', { secs: seconds(performance.now() - startedAt) }));
}

/** Starts a test recording, unless one runs or no model is there. */
export async function startVoiceTest() {
  if (voiceState.testRecording || voiceState.testBusy || !modelDownloaded()) return;
  voiceState.testBusy = true;
  stopRequested = false;
  renderVoiceBox();
  try {
    await invoke(commands.voice_start_recording);
  } catch (err) {
    console.error('voice test: could not start recording', err);
    voiceState.testBusy = false;
    showState(translate('voice.micFailed'));
    renderVoiceBox();
    return;
  }
  voiceState.testRecording = true;
  startedAt = performance.now();
  showState(translate('voice.recording', { secs: seconds(0) }));
  tick = setInterval(showElapsed, voiceTestTickMs);
  stopTimer = setTimeout(() => {
    stopVoiceTest();
  }, voiceTestMaxMs);
  renderVoiceBox();
  // Released while the recording was still starting.
  if (stopRequested) await stopVoiceTest();
}

/** Stops the test recording and shows its transcript. */
export async function stopVoiceTest() {
  if (!voiceState.testRecording) {
    if (voiceState.testBusy) stopRequested = true;
    return;
  }
  voiceState.testRecording = false;
  clearTimers();
  showState(translate('voice.transcribing'));
  renderVoiceBox();
  const v = testView();
  try {
    const result = await invoke(commands.voice_stop_and_transcribe, { language: currentLanguage() });
    if (result.audio_ms < minAudioMs) {
      showState(translate('voice.tooShort'));
    } else {
      showState('');
      setShown(v.result, true);
      showingNoSpeech = !result.text;
      v.resultText.textContent = result.text || translate('voice.noSpeech');
      v.resultText.classList.toggle('muted', showingNoSpeech);
      v.resultTimes.textContent = translate('voice.times', {
        audio: seconds(result.audio_ms),
        tr: seconds(result.transcribe_ms),
      });
    }
  } catch (err) {
    console.error('voice test: transcription failed', err);
    showState(translate('voice.transcribeFailed'));
  } finally {
    voiceState.testBusy = false;
    renderVoiceBox();
  }
}

/** A language change: the grey no-speech text in the new language. */
export function retranslateVoiceTest() {
  if (showingNoSpeech) testView().resultText.textContent = translate('voice.noSpeech');
}

/** @param {KeyboardEvent} event */
function isTalkKey(event) {
  return event.key === ' ' || event.key === 'Enter' || event.code === 'Space';
}

/** The button's handlers: the main pointer button, Space and Enter. */
export function attachVoiceTestHandlers() {
  const talk = voiceBoxView().talk;
  testView();
  talk.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    try {
      talk.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the browser cannot capture still starts the test.
    }
    startVoiceTest();
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    talk.addEventListener(type, () => {
      stopVoiceTest();
    });
  }
  talk.addEventListener('keydown', (event) => {
    if (!isTalkKey(event)) return;
    event.preventDefault();
    if (!event.repeat) startVoiceTest();
  });
  talk.addEventListener('keyup', (event) => {
    if (!isTalkKey(event)) return;
    event.preventDefault();
    stopVoiceTest();
  });
}
