// @ts-check
// The speech model box (status, download button, progress bar), the language hint and
// the voice test's button, drawn from one state.

import { commands, currentLanguage, elementById, invoke, languageNames, translate } from '../shared/messageLines.js';
import { failureText } from './alertKey.js';
import { setShown } from './elements.js';

/**
 * @typedef {{model: string, downloaded: boolean, path: string, size_bytes: number, downloading: boolean}} VoiceModelStatus
 * @typedef {{model: string, downloaded: number, total: number}} DownloadProgress
 */

/**
 * The voice feature's page state.
 * @type {{voiceModel: VoiceModelStatus | null, statusFailed: boolean, downloadProgress: DownloadProgress | null,
 *   downloadError: string, testRecording: boolean, testBusy: boolean}}
 */
export const voiceState = {
  voiceModel: null,
  statusFailed: false,
  downloadProgress: null,
  downloadError: '',
  testRecording: false,
  testBusy: false,
};

/**
 * @typedef {{speakIn: HTMLElement, box: HTMLElement, status: HTMLElement, download: HTMLButtonElement,
 *   progress: HTMLElement, bar: HTMLElement, progressText: HTMLElement, talk: HTMLButtonElement}} VoiceBoxView
 */

/** @type {VoiceBoxView | null} */
let view = null;

/** The voice boxes' elements, looked up once. */
export function voiceBoxView() {
  view ??= {
    speakIn: elementById('voiceSpeakIn'),
    box: elementById('voiceModelBox'),
    status: elementById('voiceModelStatus'),
    download: /** @type {HTMLButtonElement} */ (elementById('voiceDownloadBtn')),
    progress: elementById('voiceProgress'),
    bar: elementById('voiceProgressBar'),
    progressText: elementById('voiceProgressText'),
    talk: /** @type {HTMLButtonElement} */ (elementById('voiceTalkBtn')),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetVoiceBox() {
  voiceState.voiceModel = null;
  voiceState.statusFailed = false;
  voiceState.downloadProgress = null;
  voiceState.downloadError = '';
  voiceState.testRecording = false;
  voiceState.testBusy = false;
  view = null;
}

/** Bytes in whole MB (1024 x 1024), rounded. @param {number} bytes */
export function megabytes(bytes) {
  return Math.round(bytes / 1048576);
}

/** Milliseconds as seconds with one decimal. @param {number} ms */
export function seconds(ms) {
  return (Math.round(ms / 100) / 10).toFixed(1);
}

/** Whole percent of a download, 0 when the total is unknown. @param {DownloadProgress} progress */
export function downloadPercent(progress) {
  if (!(progress.total > 0)) return 0;
  return Math.min(100, Math.max(0, Math.floor((progress.downloaded / progress.total) * 100)));
}

/** Whether the speech model is on disk, complete. */
export function modelDownloaded() {
  return voiceState.voiceModel?.downloaded === true;
}

function downloading() {
  return voiceState.voiceModel?.downloading === true || voiceState.downloadProgress !== null;
}

function modelStatusText() {
  const model = voiceState.voiceModel;
  if (!model) return voiceState.statusFailed ? translate('voice.modelCheckFailed') : '';
  let text;
  if (model.downloaded) text = translate('voice.modelReady');
  else if (downloading()) text = translate('voice.downloading');
  else text = translate('voice.modelMissing', { size: megabytes(model.size_bytes) });
  if (voiceState.downloadError && !model.downloaded && !downloading()) {
    text += ` ${translate('voice.downloadFailed')}`;
  }
  return text;
}

/** Redraws the model box, the language hint and the test button from the state. */
export function renderVoiceBox() {
  const v = voiceBoxView();
  const model = voiceState.voiceModel;
  v.speakIn.textContent = translate('voice.speakIn', { lang: languageNames[currentLanguage()] });
  v.status.textContent = modelStatusText();

  const missing = model !== null && !model.downloaded;
  setShown(v.download, missing);
  v.download.disabled = downloading();
  v.box.classList.toggle('missing', missing);

  setShown(v.progress, downloading());
  const progress = voiceState.downloadProgress;
  const pct = progress ? downloadPercent(progress) : 0;
  v.bar.style.width = `${pct}%`;
  v.progressText.textContent = progress
    ? translate('voice.progress', { pct, done: megabytes(progress.downloaded), total: megabytes(progress.total) })
    : '';

  if (!modelDownloaded()) {
    v.talk.disabled = true;
    v.talk.classList.remove('recording');
    v.talk.textContent = translate('voice.downloadFirst');
  } else {
    v.talk.classList.toggle('recording', voiceState.testRecording);
    v.talk.textContent = translate(voiceState.testRecording ? 'voice.release' : 'voice.hold');
    v.talk.disabled = voiceState.testBusy && !voiceState.testRecording;
  }
}

/** Asks for the model's status; a failure keeps the status known before. */
export async function refreshVoiceModel() {
  try {
    voiceState.voiceModel = await invoke(commands.voice_model_status);
    voiceState.statusFailed = false;
  } catch (err) {
    console.error('voice model status', err);
    voiceState.statusFailed = true;
  }
  renderVoiceBox();
}

/** The download button: the default model, with its progress shown from 0 %. */
export async function downloadVoiceModel() {
  const known = voiceState.voiceModel;
  voiceState.downloadProgress = { model: known?.model ?? '', downloaded: 0, total: known?.size_bytes ?? 0 };
  voiceState.downloadError = '';
  renderVoiceBox();
  try {
    voiceState.voiceModel = await invoke(commands.voice_download_model);
    voiceState.statusFailed = false;
  } catch (err) {
    console.error('voice model download', err);
    voiceState.downloadError = failureText(err);
    await refreshVoiceModel();
  } finally {
    voiceState.downloadProgress = null;
    renderVoiceBox();
  }
}

/**
 * A "voice-download-progress" event: its payload is the progress shown.
 * @param {{payload?: unknown}} event
 */
export function handleDownloadProgress(event) {
  const p = /** @type {any} */ (event?.payload);
  if (!p || typeof p !== 'object' || typeof p.downloaded !== 'number' || typeof p.total !== 'number') return;
  voiceState.downloadProgress = { model: String(p.model ?? ''), downloaded: p.downloaded, total: p.total };
  renderVoiceBox();
}
