// The overlay's tones, checked against a recording stand-in of the audio output.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSoundPlayer } from '../src/overlay/sounds.js';
import { RecordingAudioContext } from './overlayFakes.js';

beforeEach(() => RecordingAudioContext.reset());
afterEach(() => vi.restoreAllMocks());

// [wave, start, frequency schedule, gain schedule, stop] per note.
const rising = (start, peak, peakAt, end) => [
  ['set', 0.001, start],
  ['exp', peak, start + peakAt],
  ['exp', 0.001, start + end],
];
const round = (v) => Math.round(v * 1e6) / 1e6;
const note = (wave, start, frequency, gain, stop) => ({
  wave,
  start,
  stop: round(stop),
  frequency: frequency.map(([k, v, t]) => [k, v, round(t)]),
  gain: gain.map(([k, v, t]) => [k, v, round(t)]),
  toOutput: true,
});

describe('each sound is scheduled as tabled', () => {
  it.each([
    [
      'alertBeep',
      [note('square', 0, [['set', 880, 0], ['exp', 440, 0.3]], [['set', 0.15, 0], ['exp', 0.001, 0.6]], 0.6)],
    ],
    [
      'successChime',
      [0, 0.09, 0.18].map((at, i) =>
        note('sine', at, [['set', [523.25, 659.25, 783.99][i], at]], rising(at, 0.18, 0.03, 0.35), at + 0.35),
      ),
    ],
    [
      'voiceChime',
      [0, 0.12].map((at, i) =>
        note('sine', at, [['set', [587.33, 783.99][i], at]], rising(at, 0.07, 0.04, 0.3), at + 0.3),
      ),
    ],
    ['sentChime', [note('sine', 0, [['set', 1046.5, 0]], rising(0, 0.12, 0.02, 0.18), 0.18)]],
    [
      'failedTone',
      [0, 0.2].map((at, i) =>
        note('triangle', at, [['set', [392, 262][i], at]], rising(at, 0.18, 0.03, 0.28), at + 0.28),
      ),
    ],
  ])('%s', (name, expected) => {
    const player = createSoundPlayer({ AudioContext: RecordingAudioContext });
    player.play(name);
    expect(RecordingAudioContext.made).toHaveLength(1);
    const [context] = RecordingAudioContext.made;
    expect(context.notes()).toEqual(expected);
    // One gain per oscillator, none shared.
    expect(new Set(context.oscillators.map((o) => o.outputs[0])).size).toBe(context.oscillators.length);
  });
});

describe('the output context', () => {
  it('times a later sound from the moment it is asked for, on the same context', () => {
    const player = createSoundPlayer({ AudioContext: RecordingAudioContext });
    player.play('sentChime');
    const [context] = RecordingAudioContext.made;
    context.currentTime = 40;
    player.play('sentChime');
    expect(RecordingAudioContext.made).toHaveLength(1);
    expect(context.notes(40)[1]).toMatchObject({ start: 0, stop: 0.18 });
  });

  it('resumes a context that the web view holds suspended', () => {
    const player = createSoundPlayer({ AudioContext: RecordingAudioContext });
    player.play('sentChime');
    const [context] = RecordingAudioContext.made;
    context.state = 'suspended';
    const resume = vi.spyOn(context, 'resume');
    player.play('voiceChime');
    expect(resume).toHaveBeenCalledOnce();
  });

  it('makes a new context when the old one was closed', () => {
    const player = createSoundPlayer({ AudioContext: RecordingAudioContext });
    player.play('sentChime');
    RecordingAudioContext.made[0].state = 'closed';
    player.play('sentChime');
    expect(RecordingAudioContext.made).toHaveLength(2);
  });

  it.each([
    ['the web view has no audio output', () => (RecordingAudioContext.failing = true), 'alertBeep'],
    ['the web view has no Web Audio at all', null, 'failedTone'],
  ])('when %s, the failure is logged with the sound and the next one tries again', (_what, arrange, name) => {
    const log = vi.fn();
    const player = createSoundPlayer({ AudioContext: arrange ? RecordingAudioContext : /** @type {any} */ (1), log });
    arrange?.();
    expect(() => player.play(name)).not.toThrow();
    expect(log).toHaveBeenCalledWith(`${name} failed`, expect.any(Error));
    if (arrange) {
      RecordingAudioContext.failing = false;
      player.play('sentChime');
      expect(RecordingAudioContext.made).toHaveLength(1);
    }
  });

  it('logs to the console by default', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    RecordingAudioContext.failing = true;
    createSoundPlayer({ AudioContext: RecordingAudioContext }).play('voiceChime');
    expect(error).toHaveBeenCalledWith('voiceChime failed', expect.any(Error));
  });
});
