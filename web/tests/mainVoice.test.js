// The voice boxes of the main page: the speech model's status and download with its
// progress, the push-to-talk test, and the voice message of an alert posted to a
// server on the loopback interface.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, setDemoMode, setLanguage, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';
import { bodiesOf, byId, freshMain, watchPageConsole } from './mainSupport.js';

watchPageConsole();

const small = (extra = {}) => ({
  model: 'small',
  downloaded: false,
  path: '/home/m/.config/com.vorn.zelk/models/ggml-small.bin',
  size_bytes: 487601967,
  downloading: false,
  ...extra,
});
const ready = small({ downloaded: true });

let server;
let page;
let shell;
let errors;
let infos;
/** The native side's answers, per command; a function gets the arguments. */
let native;
/** The server's answers to message posts, in turn; the last one repeats. */
let messageReplies;

beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  messageReplies = [{ status: 200, body: { ok: true } }];
  server.answerWith((req) => {
    if (req.url.endsWith('/message')) return messageReplies.length > 1 ? messageReplies.shift() : messageReplies[0];
    return { status: 404, body: { error: 'nothing here' } };
  });
  saveServerSettings({ serverUrl: server.url, token: 'tok' });
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  infos = vi.spyOn(console, 'info').mockImplementation(() => {});
  native = {
    voice_model_status: ready,
    voice_start_recording: null,
    voice_stop_and_transcribe: { text: 'Two fighters near Tavessa', audio_ms: 2300, transcribe_ms: 840 },
  };
  const others = answering();
  shell = installFakeShell({
    answer: (command, args) => {
      if (!Object.hasOwn(native, command)) return others(command, args);
      const entry = native[command];
      return typeof entry === 'function' ? entry(args) : entry;
    },
  });
});
afterEach(() => {
  page.resetVoice();
  // The spies first: a spy of a faked timer function would otherwise put the fake back.
  vi.restoreAllMocks();
  vi.useRealTimers();
  removeFakeShell();
});

const shown = (id) => !byId(id).classList.contains('hidden');
const sent = (command) => commandsSent(shell).filter(([c]) => c === command);
const messagePosts = () => server.requests.filter((r) => r.method === 'POST' && r.url.endsWith('/message'));

/** The page with the model status it is given, as the load leaves it. */
async function loadVoice(status = ready) {
  native.voice_model_status = status;
  await page.setupVoice();
}

function progressListener() {
  const entry = commandsSent(shell).find(([c, a]) => c === 'event.listen' && a.event === 'voice-download-progress');
  return entry[1].handler;
}

function deliverProgress(payload) {
  shell.deliver(progressListener(), { event: 'voice-download-progress', id: 9, payload });
}

describe('the sizes and times shown', () => {
  it.each([
    [487601967, 465],
    [147951465, 141],
    [0, 0],
    [524287, 0],
    [524288, 1],
    [1048576 * 10, 10],
  ])('%i bytes are %i MB', (bytes, mb) => {
    expect(page.megabytes(bytes)).toBe(mb);
  });

  it.each([
    [0, '0.0'],
    [49, '0.0'],
    [50, '0.1'],
    [1234, '1.2'],
    [1250, '1.3'],
    [15000, '15.0'],
    [2399, '2.4'],
  ])('%i ms are %s s', (ms, secs) => {
    expect(page.seconds(ms)).toBe(secs);
  });
});

describe('the speech model box', () => {
  it.each([
    // name, status answer, status text, download button shown, box missing, talk button text, talk disabled
    ['ready', ready, translate('voice.modelReady'), false, false, translate('voice.hold'), false],
    ['missing', small(), translate('voice.modelMissing', { size: 465 }), true, true, translate('voice.downloadFirst'), true],
    ['downloading elsewhere', small({ downloading: true }), translate('voice.downloading'), true, true,
      translate('voice.downloadFirst'), true],
    ['base, missing', small({ model: 'base', size_bytes: 147951465 }), translate('voice.modelMissing', { size: 141 }),
      true, true, translate('voice.downloadFirst'), true],
  ])('%s', async (_name, status, text, button, missing, talk, talkDisabled) => {
    await loadVoice(status);
    expect(byId('voiceModelStatus').textContent).toBe(text);
    expect(shown('voiceDownloadBtn')).toBe(button);
    expect(byId('voiceModelBox').classList.contains('missing')).toBe(missing);
    expect(byId('voiceTalkBtn').textContent).toBe(talk);
    expect(byId('voiceTalkBtn').disabled).toBe(talkDisabled);
    expect(shown('voiceProgress')).toBe(status.downloading);
    expect(byId('voiceDownloadBtn').disabled).toBe(status.downloading);
    expect(byId('voiceSpeakIn').textContent).toBe('Speak in: English');
  });

  it('a failed status query: the check-failed text while no status is known, logged', async () => {
    native.voice_model_status = () => Promise.reject('cannot locate app data folder: no home');
    await page.setupVoice();
    expect(byId('voiceModelStatus').textContent).toBe(translate('voice.modelCheckFailed'));
    expect(shown('voiceDownloadBtn')).toBe(false);
    expect(byId('voiceTalkBtn').disabled).toBe(true);
    expect(errors.mock.calls).toEqual([['voice model status', 'cannot locate app data folder: no home']]);
  });

  it('a failed status query after a known one keeps the known status', async () => {
    await loadVoice(small());
    native.voice_model_status = () => Promise.reject('lock');
    await page.refreshVoiceModel();
    expect(byId('voiceModelStatus').textContent).toBe(translate('voice.modelMissing', { size: 465 }));
    expect(shown('voiceDownloadBtn')).toBe(true);
  });

  it('the language hint and the texts follow the page language', async () => {
    await loadVoice(ready);
    setLanguage('ru');
    page.renderVoiceBoxes();
    expect(byId('voiceSpeakIn').textContent).toBe(translate('voice.speakIn', { lang: 'Русский' }));
    expect(byId('voiceModelStatus').textContent).toBe(translate('voice.modelReady'));
    expect(byId('voiceTalkBtn').textContent).toBe(translate('voice.hold'));
    expect(translate('voice.hold')).not.toBe('Hold to talk');
  });
});

describe('the model download', () => {
  it('shows 0 % at once, then each progress event, then the answer', async () => {
    await loadVoice(small());
    let finish;
    native.voice_download_model = () => new Promise((resolve) => (finish = resolve));
    byId('voiceDownloadBtn').click();
    expect(sent('voice_download_model')).toEqual([['voice_download_model', {}]]);
    expect(shown('voiceProgress')).toBe(true);
    expect(byId('voiceProgressText').textContent).toBe('0% · 0 / 465 MB');
    expect(byId('voiceProgressBar').style.width).toBe('0%');
    expect(byId('voiceDownloadBtn').disabled).toBe(true);
    expect(byId('voiceModelStatus').textContent).toBe(translate('voice.downloading'));

    const total = 487601967;
    for (const [downloaded, text, width] of [
      [0, '0% · 0 / 465 MB', '0%'],
      [262144, '0% · 0 / 465 MB', '0%'],
      [48760197, '10% · 47 / 465 MB', '10%'],
      [243800983, '49% · 233 / 465 MB', '49%'],
      [total - 1, '99% · 465 / 465 MB', '99%'],
      [total, '100% · 465 / 465 MB', '100%'],
    ]) {
      deliverProgress({ model: 'small', downloaded, total });
      expect([byId('voiceProgressText').textContent, byId('voiceProgressBar').style.width]).toEqual([text, width]);
    }
    finish(ready);
    await settle();
    expect(shown('voiceProgress')).toBe(false);
    expect(shown('voiceDownloadBtn')).toBe(false);
    expect(byId('voiceModelStatus').textContent).toBe(translate('voice.modelReady'));
    expect(byId('voiceTalkBtn').disabled).toBe(false);
    expect(errors).not.toHaveBeenCalled();
  });

  it('a failure: logged, the status asked again, the failure text appended, the button back', async () => {
    await loadVoice(small());
    native.voice_download_model = () => Promise.reject('download failed: HTTP 404');
    await page.downloadVoiceModel();
    expect(errors.mock.calls).toEqual([['voice model download', 'download failed: HTTP 404']]);
    expect(sent('voice_model_status')).toHaveLength(2);
    expect(byId('voiceModelStatus').textContent).toBe(
      `${translate('voice.modelMissing', { size: 465 })} ${translate('voice.downloadFailed')}`,
    );
    expect(shown('voiceDownloadBtn')).toBe(true);
    expect(byId('voiceDownloadBtn').disabled).toBe(false);
    expect(shown('voiceProgress')).toBe(false);
  });

  it('progress events alone show the bar; a total of 0 shows 0 %', async () => {
    await loadVoice(small());
    deliverProgress({ model: 'small', downloaded: 5, total: 0 });
    expect(shown('voiceProgress')).toBe(true);
    expect(byId('voiceProgressText').textContent).toBe('0% · 0 / 0 MB');
    deliverProgress('not a progress');
    expect(byId('voiceProgressText').textContent).toBe('0% · 0 / 0 MB');
  });

  it('the download names no model and no address: the catalogue is the native side\'s', async () => {
    await loadVoice(small());
    native.voice_download_model = ready;
    await page.downloadVoiceModel();
    expect(sent('voice_download_model')).toEqual([['voice_download_model', {}]]);
    expect(sent('voice_model_status')).toEqual([['voice_model_status', {}]]);
  });
});

describe('the voice test', () => {
  const pointer = (type, button = 0) => new PointerEvent(type, { button, pointerId: 1, bubbles: true });
  const key = (type, k, repeat = false) => new KeyboardEvent(type, { key: k, code: k === ' ' ? 'Space' : k, repeat, bubbles: true, cancelable: true });

  it.each([
    ['the pointer', () => byId('voiceTalkBtn').dispatchEvent(pointer('pointerdown')),
      () => byId('voiceTalkBtn').dispatchEvent(pointer('pointerup'))],
    ['Space', () => byId('voiceTalkBtn').dispatchEvent(key('keydown', ' ')),
      () => byId('voiceTalkBtn').dispatchEvent(key('keyup', ' '))],
    ['Enter', () => byId('voiceTalkBtn').dispatchEvent(key('keydown', 'Enter')),
      () => byId('voiceTalkBtn').dispatchEvent(key('keyup', 'Enter'))],
  ])('held with %s: records, then shows the transcript and the times; nothing goes to the server', async (_n, down, up) => {
    await loadVoice();
    down();
    await settle();
    expect(sent('voice_start_recording')).toHaveLength(1);
    expect(byId('voiceTalkBtn').textContent).toBe(translate('voice.release'));
    expect(byId('voiceTalkBtn').classList.contains('recording')).toBe(true);
    expect(byId('voiceState').textContent).toBe('Recording 0.0 s (max 15 s)');
    up();
    await settle();
    expect(sent('voice_stop_and_transcribe')).toEqual([['voice_stop_and_transcribe', { language: 'en' }]]);
    expect(shown('voiceResult')).toBe(true);
    expect(byId('voiceResultText').textContent).toBe('Two fighters near Tavessa');
    expect(byId('voiceResultText').classList.contains('muted')).toBe(false);
    expect(byId('voiceResultTimes').textContent).toBe('Audio 2.3 s · transcription 0.8 s');
    expect(byId('voiceState').textContent).toBe('');
    expect(byId('voiceTalkBtn').textContent).toBe(translate('voice.hold'));
    expect(byId('voiceTalkBtn').classList.contains('recording')).toBe(false);
    expect(server.requests).toEqual([]);
  });

  it('a filtered phrase is shown as heard: the test never filters', async () => {
    await loadVoice();
    native.voice_stop_and_transcribe = { text: 'Thank you for watching.', audio_ms: 900, transcribe_ms: 100 };
    await page.startVoiceTest();
    await page.stopVoiceTest();
    expect(byId('voiceResultText').textContent).toBe('Thank you for watching.');
    expect(server.requests).toEqual([]);
  });

  it('the default action of Space and Enter is prevented; a repeat or another button starts nothing', async () => {
    await loadVoice();
    const repeat = key('keydown', ' ', true);
    byId('voiceTalkBtn').dispatchEvent(repeat);
    byId('voiceTalkBtn').dispatchEvent(pointer('pointerdown', 2));
    byId('voiceTalkBtn').dispatchEvent(key('keydown', 'a'));
    await settle();
    expect(repeat.defaultPrevented).toBe(true);
    expect(sent('voice_start_recording')).toEqual([]);
    const enter = key('keydown', 'Enter');
    byId('voiceTalkBtn').dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(true);
    await settle();
    const release = key('keyup', 'Enter');
    byId('voiceTalkBtn').dispatchEvent(release);
    expect(release.defaultPrevented).toBe(true);
    await settle();
  });

  it('released while still starting: stopped as soon as it has started', async () => {
    await loadVoice();
    let started;
    native.voice_start_recording = () => new Promise((resolve) => (started = resolve));
    const running = page.startVoiceTest();
    expect(byId('voiceTalkBtn').disabled).toBe(true);
    await page.stopVoiceTest();
    expect(sent('voice_stop_and_transcribe')).toEqual([]);
    started(null);
    await running;
    expect(sent('voice_stop_and_transcribe')).toHaveLength(1);
    expect(byId('voiceResultText').textContent).toBe('Two fighters near Tavessa');
  });

  it.each([
    ['under 400 ms', { text: '', audio_ms: 399, transcribe_ms: 0 }, translate('voice.tooShort'), false],
    ['no speech', { text: '', audio_ms: 1200, transcribe_ms: 300 }, '', true],
  ])('%s', async (_n, answer, state, resultShown) => {
    await loadVoice();
    native.voice_stop_and_transcribe = answer;
    await page.startVoiceTest();
    await page.stopVoiceTest();
    expect(byId('voiceState').textContent).toBe(state);
    expect(shown('voiceResult')).toBe(resultShown);
    if (resultShown) {
      expect(byId('voiceResultText').textContent).toBe(translate('voice.noSpeech'));
      expect(byId('voiceResultText').classList.contains('muted')).toBe(true);
      setLanguage('de');
      page.renderVoiceBoxes();
      expect(byId('voiceResultText').textContent).toBe(translate('voice.noSpeech'));
      expect(translate('voice.noSpeech')).not.toBe('No speech heard.');
    }
  });

  it('too short keeps the result shown before', async () => {
    await loadVoice();
    await page.startVoiceTest();
    await page.stopVoiceTest();
    native.voice_stop_and_transcribe = { text: '', audio_ms: 100, transcribe_ms: 0 };
    await page.startVoiceTest();
    await page.stopVoiceTest();
    expect(byId('voiceResultText').textContent).toBe('Two fighters near Tavessa');
    expect(byId('voiceState').textContent).toBe(translate('voice.tooShort'));
  });

  it.each([
    ['the recording cannot start', 'voice_start_recording', 'voice test: could not start recording', 'voice.micFailed'],
    ['the transcription fails', 'voice_stop_and_transcribe', 'voice test: transcription failed', 'voice.transcribeFailed'],
  ])('%s: shown and logged, and the button is free again', async (_n, command, line, text) => {
    await loadVoice();
    native[command] = () => Promise.reject('recorder lock poisoned');
    await page.startVoiceTest();
    await page.stopVoiceTest();
    expect(byId('voiceState').textContent).toBe(translate(text));
    expect(errors.mock.calls).toEqual([[line, 'recorder lock poisoned']]);
    expect(byId('voiceTalkBtn').disabled).toBe(false);
    expect(byId('voiceTalkBtn').textContent).toBe(translate('voice.hold'));
  });

  it('without a downloaded model nothing starts', async () => {
    await loadVoice(small());
    await page.startVoiceTest();
    expect(sent('voice_start_recording')).toEqual([]);
  });

  it('held for 15 seconds: the elapsed time every 100 ms, then it stops by itself and transcribes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    await loadVoice();
    await page.startVoiceTest();
    vi.advanceTimersByTime(100);
    expect(byId('voiceState').textContent).toBe('Recording 0.1 s (max 15 s)');
    vi.advanceTimersByTime(7400);
    expect(byId('voiceState').textContent).toBe('Recording 7.5 s (max 15 s)');
    vi.advanceTimersByTime(7499);
    expect(sent('voice_stop_and_transcribe')).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent('voice_stop_and_transcribe')).toHaveLength(1);
    await vi.waitFor(() => expect(byId('voiceResultText').textContent).toBe('Two fighters near Tavessa'));
    vi.advanceTimersByTime(1000);
    expect(byId('voiceState').textContent).toBe('');
  });
});

describe('postVoiceMessage', () => {
  it.each([
    // server's retryAfter, retried, the wait before the retry
    [3, true, 3250],
    [5, true, 5250],
    [1, true, 1250],
    [0, false],
    [10, false],
    [5.5, false],
    [undefined, false],
  ])('429 with retryAfter %s: retried %s', async (retryAfter, retried, waitMs) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const timeouts = vi.spyOn(globalThis, 'setTimeout');
    const delays = () => timeouts.mock.calls.map((c) => c[1]);
    setLanguage('es');
    messageReplies = [{ status: 429, body: { error: 'slow down', retryAfter } }, { status: 200, body: { ok: true } }];
    const posting = page.postVoiceMessage('c 1', 'Necesito ayuda').then(() => 'sent', (err) => err);
    if (retried) {
      await vi.waitFor(() => expect(delays()).toContain(waitMs));
      expect(messagePosts()).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(waitMs);
      expect(await posting).toBe('sent');
      expect(bodiesOf(server, 'POST', '/api/zelk/c%201/message')).toEqual([
        { text: 'Necesito ayuda', lang: 'es' },
        { text: 'Necesito ayuda', lang: 'es' },
      ]);
    } else {
      const err = await posting;
      expect([err.status, err.message]).toEqual([429, 'slow down']);
      expect(delays().filter((ms) => ms >= 1000)).toEqual([]);
      expect(messagePosts()).toHaveLength(1);
    }
  });

  it.each([
    ['a second 429', { status: 429, body: { error: 'still slow', retryAfter: 1 } }, 'still slow'],
    ['a 500', { status: 500, body: { error: 'broken' } }, 'broken'],
  ])('the retry failing with %s is the result', async (_n, second, message) => {
    messageReplies = [{ status: 429, body: { error: 'slow down', retryAfter: 1 } }, second];
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const timeouts = vi.spyOn(globalThis, 'setTimeout');
    const posting = page.postVoiceMessage('c1', 'help').catch((err) => err);
    await vi.waitFor(() => expect(timeouts.mock.calls.map((c) => c[1])).toContain(1250));
    await vi.advanceTimersByTimeAsync(1250);
    expect((await posting).message).toBe(message);
    expect(messagePosts()).toHaveLength(2);
  });

  it('another failure is the result at once', async () => {
    messageReplies = [{ status: 503, body: { error: 'down', retryAfter: 2 } }];
    const err = await page.postVoiceMessage('c1', 'help').catch((e) => e);
    expect(err.status).toBe(503);
    expect(messagePosts()).toHaveLength(1);
  });
});

describe('the voice message of an alert', () => {
  const call = { id: 'c-7', status: 'open', requester: { id: 'm-boris', name: 'Boris' }, responses: [] };
  const keyEvent = (pressId, state) => ({ event: 'alert-key', id: 1, payload: { press_id: pressId, state } });
  const sentEvent = (pressId, extra = {}) => ({
    event: 'alert-sent',
    id: 2,
    payload: { press_id: pressId, ok: true, status: 201, call, error: null, retry_after: null, ...extra },
  });
  const status = () => [byId('voiceAlertStatus').textContent, byId('voiceAlertStatus').className];

  /** A press, its outcome (unless null), its release; resolves when the release is handled. */
  async function press(n, outcome = {}) {
    page.handleAlertKey(keyEvent(n, 'pressed'));
    await settle();
    if (outcome) page.handleAlertSent(sentEvent(n, outcome));
    const finished = page.finishVoiceCapture();
    // The handler's own call finds the capture already taken.
    page.handleAlertKey(keyEvent(n, 'released'));
    await finished;
  }

  it('the "alert-key" handler starts the capture on the press and finishes it on the release', async () => {
    await loadVoice();
    page.handleAlertKey(keyEvent(9, 'pressed'));
    page.handleAlertSent(sentEvent(9));
    await settle();
    page.handleAlertKey(keyEvent(9, 'released'));
    await vi.waitFor(() => expect(status()[1]).toBe('voice-alert-status ok'));
    expect(commandsSent(shell).map(([c, a]) => (c === 'alert_page_ack' ? a.step : c))).toEqual([
      'event.listen',
      'voice_model_status',
      'pressed',
      'voice_start_recording',
      'sent',
      'released',
      'voice_stop_and_transcribe',
    ]);
    expect(messagePosts()).toHaveLength(1);
  });

  it('records on the press, transcribes on the release, and posts the text to the press\'s call', async () => {
    await loadVoice();
    setLanguage('fr');
    page.handleAlertKey(keyEvent(3, 'pressed'));
    await settle();
    expect(sent('voice_start_recording')).toEqual([['voice_start_recording', {}]]);
    expect(status()).toEqual([translate('voiceAlert.recording'), 'voice-alert-status info']);
    page.handleAlertSent(sentEvent(3));
    const finished = page.finishVoiceCapture();
    page.handleAlertKey(keyEvent(3, 'released'));
    await finished;
    await vi.waitFor(() => expect(status()[1]).toBe('voice-alert-status ok'));
    expect(sent('voice_stop_and_transcribe')).toEqual([['voice_stop_and_transcribe', { language: 'fr' }]]);
    expect(bodiesOf(server, 'POST', '/api/zelk/c-7/message')).toEqual([{ text: 'Two fighters near Tavessa', lang: 'fr' }]);
    expect(status()[0]).toBe(translate('voiceAlert.sent', { text: 'Two fighters near Tavessa' }));
  });

  it('the English sent text puts the transcript in quotation marks', async () => {
    await loadVoice();
    await press(1);
    expect(status()).toEqual(['Voice message sent: "Two fighters near Tavessa"', 'voice-alert-status ok']);
  });

  it('an outcome that came before the press is found', async () => {
    await loadVoice();
    page.handleAlertSent(sentEvent(8));
    await press(8, null);
    expect(bodiesOf(server, 'POST', '/api/zelk/c-7/message')).toHaveLength(1);
  });

  it('a release 300 ms after the press: stopped, the line emptied, nothing posted', async () => {
    await loadVoice();
    native.voice_stop_and_transcribe = { text: '', audio_ms: 300, transcribe_ms: 0 };
    await press(2);
    expect(sent('voice_stop_and_transcribe')).toHaveLength(1);
    expect(status()).toEqual(['', 'voice-alert-status info hidden']);
    expect(messagePosts()).toEqual([]);
  });

  it('a filtered transcript: logged with its reason and text, nothing posted', async () => {
    await loadVoice();
    native.voice_stop_and_transcribe = { text: ' Thank you for watching. ', audio_ms: 1500, transcribe_ms: 400 };
    await press(2);
    expect(infos.mock.calls).toEqual([['voice: not sent (hallucination): " Thank you for watching. "']]);
    expect(status()).toEqual([translate('voiceAlert.filtered'), 'voice-alert-status info']);
    expect(messagePosts()).toEqual([]);
  });

  it('a transcript of 600 characters is posted cut to 500', async () => {
    await loadVoice();
    native.voice_stop_and_transcribe = { text: 'x'.repeat(600), audio_ms: 9000, transcribe_ms: 400 };
    await press(4);
    expect(bodiesOf(server, 'POST', '/api/zelk/c-7/message')).toEqual([{ text: 'x'.repeat(500), lang: 'en' }]);
  });

  it.each([
    ['the alert failed', { ok: false, status: 503, call: null, error: 'HTTP 503' }],
    ['a success without a call record', { call: null }],
  ])('%s: no call, nothing posted', async (_n, outcome) => {
    await loadVoice();
    await press(5, outcome);
    expect(status()).toEqual([translate('voiceAlert.noCall'), 'voice-alert-status error']);
    expect(messagePosts()).toEqual([]);
  });

  it('no outcome within 20,000 ms: no call', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await loadVoice();
    page.handleAlertKey(keyEvent(6, 'pressed'));
    await vi.advanceTimersByTimeAsync(0);
    const finished = page.finishVoiceCapture();
    await vi.advanceTimersByTimeAsync(19999);
    expect(status()[0]).toBe(translate('voiceAlert.transcribing'));
    expect(page.alertCallWaiters.has(6)).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await finished;
    expect(status()).toEqual([translate('voiceAlert.noCall'), 'voice-alert-status error']);
    expect(page.alertCallWaiters.has(6)).toBe(false);
  });

  it('a press while the model is not downloaded: no recording, the release does nothing', async () => {
    await loadVoice(small());
    await press(1);
    expect(commandsSent(shell).map(([c]) => c).filter((c) => c.startsWith('voice_') && c !== 'voice_model_status')).toEqual([]);
    expect(status()[0]).toBe('');
    expect(page.alertCallWaiters.size).toBe(0);
  });

  it('the demo mode starts no capture', async () => {
    saveServerSettings({ serverUrl: server.url, token: '' });
    setDemoMode(true);
    await loadVoice();
    await press(1);
    expect(sent('voice_start_recording')).toEqual([]);
    expect(sent('voice_stop_and_transcribe')).toEqual([]);
    expect(page.alertCallWaiters.size).toBe(0);
  });

  it('the microphone cannot start: shown, logged, the release transcribes nothing', async () => {
    await loadVoice();
    native.voice_start_recording = () => Promise.reject('a recording is already running');
    await press(1);
    expect(status()).toEqual([translate('voiceAlert.micError'), 'voice-alert-status error']);
    expect(errors.mock.calls).toEqual([['voice: could not start recording', 'a recording is already running']]);
    expect(sent('voice_stop_and_transcribe')).toEqual([]);
  });

  it.each([
    ['the transcription fails', () => (native.voice_stop_and_transcribe = () => Promise.reject('whisper-cli failed (exit code: 1): ')),
      'whisper-cli failed (exit code: 1): ', 'error.unexpected'],
    ['the post is refused', () => (messageReplies = [{ status: 409, body: { error: 'call closed' } }]), null, 'error.callClosed'],
    ['the post is rate-limited for 10 s', () => (messageReplies = [{ status: 429, body: { error: 'slow', retryAfter: 10 } }]),
      null, 'error.wait'],
    ['the post is rate-limited without a time', () => (messageReplies = [{ status: 429, body: { error: 'slow' } }]),
      null, 'error.wait'],
  ])('%s: logged and shown with the reason', async (_n, arrange, logged, reason) => {
    await loadVoice();
    arrange();
    await press(1);
    expect(status()).toEqual([
      translate('voiceAlert.error', { reason: translate(reason) }),
      'voice-alert-status error',
    ]);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['voice: message not sent']);
    if (logged) expect(errors.mock.calls[0][1]).toBe(logged);
  });

  it('two presses 5 seconds apart without a release: the second is ignored; after 20 s a press starts anew', async () => {
    vi.useFakeTimers({ toFake: ['performance'] });
    await loadVoice();
    page.handleAlertKey(keyEvent(1, 'pressed'));
    vi.advanceTimersByTime(5000);
    page.handleAlertKey(keyEvent(2, 'pressed'));
    await settle();
    expect(sent('voice_start_recording')).toHaveLength(1);
    expect([...page.alertCallWaiters.keys()]).toEqual([1]);
    vi.advanceTimersByTime(15000);
    page.handleAlertKey(keyEvent(3, 'pressed'));
    await settle();
    expect(sent('voice_start_recording')).toHaveLength(2);
    page.handleAlertSent(sentEvent(1, { call: { ...call, id: 'c-old' } }));
    page.handleAlertSent(sentEvent(3));
    await page.finishVoiceCapture();
    expect(messagePosts()).toHaveLength(1);
    expect(messagePosts()[0].url).toBe('/api/zelk/c-7/message');
  });

  it('a 429 of 3 s on the post: posted once more after 3,250 ms, then sent', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const timeouts = vi.spyOn(globalThis, 'setTimeout');
    await loadVoice();
    messageReplies = [{ status: 429, body: { error: 'slow down', retryAfter: 3 } }, { status: 200, body: {} }];
    page.handleAlertKey(keyEvent(1, 'pressed'));
    await vi.advanceTimersByTimeAsync(0);
    page.handleAlertSent(sentEvent(1));
    const finished = page.finishVoiceCapture();
    await vi.waitFor(() => expect(timeouts.mock.calls.map((c) => c[1])).toContain(3250));
    expect(messagePosts()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3250);
    await finished;
    expect(messagePosts()).toHaveLength(2);
    expect(status()[1]).toBe('voice-alert-status ok');
  });
});
