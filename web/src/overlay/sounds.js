// @ts-check
// The overlay's tones, made on the spot with Web Audio: one oscillator per note, each
// through its own gain to the output. Times are seconds from the moment a sound is
// asked for; every ramp after the first value is exponential.

/**
 * @typedef {[number, number]} Point  offset from the note's start (s), value
 * @typedef {{at: number, frequency: Point[]}} Note  `frequency`: a value, then ramps
 * @typedef {{wave: OscillatorType, notes: Note[], gain: Point[]}} Sound  `gain`: a value, then ramps; the note stops at the last point
 */

/** @param {number} peak @param {number} peakAt @param {number} end */
const rising = (peak, peakAt, end) => /** @type {Point[]} */ ([[0, 0.001], [peakAt, peak], [end, 0.001]]);
/** @param {number} frequency */
const steady = (frequency) => /** @type {Point[]} */ ([[0, frequency]]);

/** @type {Readonly<Record<string, Sound>>} */
export const soundTable = Object.freeze({
  alertBeep: {
    wave: 'square',
    notes: [{ at: 0, frequency: [[0, 880], [0.3, 440]] }],
    gain: [[0, 0.15], [0.6, 0.001]],
  },
  successChime: {
    wave: 'sine',
    notes: [
      { at: 0, frequency: steady(523.25) },
      { at: 0.09, frequency: steady(659.25) },
      { at: 0.18, frequency: steady(783.99) },
    ],
    gain: rising(0.18, 0.03, 0.35),
  },
  voiceChime: {
    wave: 'sine',
    notes: [
      { at: 0, frequency: steady(587.33) },
      { at: 0.12, frequency: steady(783.99) },
    ],
    gain: rising(0.07, 0.04, 0.3),
  },
  sentChime: {
    wave: 'sine',
    notes: [{ at: 0, frequency: steady(1046.5) }],
    gain: rising(0.12, 0.02, 0.18),
  },
  failedTone: {
    wave: 'triangle',
    notes: [
      { at: 0, frequency: steady(392) },
      { at: 0.2, frequency: steady(262) },
    ],
    gain: rising(0.18, 0.03, 0.28),
  },
});

/** @param {AudioParam} param @param {Point[]} points @param {number} start */
function schedule(param, points, start) {
  const [[firstAt, firstValue], ...ramps] = points;
  param.setValueAtTime(firstValue, start + firstAt);
  for (const [at, value] of ramps) param.exponentialRampToValueAtTime(value, start + at);
}

/**
 * Plays sounds through one output context, made when the first sound is asked for
 * (a page may hold only a few contexts, so one is kept rather than one per sound).
 * A failure is logged with the sound's name and the page goes on; the next sound
 * tries a new context.
 * @param {{AudioContext?: typeof AudioContext, log?: (text: string, error: unknown) => void}} [options]
 */
export function createSoundPlayer(options = {}) {
  /** @type {AudioContext | null} */
  let context = null;
  const log = options.log ?? ((text, error) => console.error(text, error));

  function output() {
    if (context && context.state !== 'closed') return context;
    const Context = options.AudioContext ?? globalThis.AudioContext ?? /** @type {any} */ (globalThis).webkitAudioContext;
    if (typeof Context !== 'function') throw new Error('no audio output in this web view');
    context = new Context();
    return context;
  }

  /** @param {keyof typeof soundTable} name */
  function play(name) {
    const sound = soundTable[name];
    try {
      const ctx = output();
      if (ctx.state === 'suspended') ctx.resume().catch((error) => log(`${name} failed`, error));
      const now = ctx.currentTime;
      const stopAt = sound.gain[sound.gain.length - 1][0];
      for (const note of sound.notes) {
        const start = now + note.at;
        const oscillator = ctx.createOscillator();
        const gain = ctx.createGain();
        oscillator.type = sound.wave;
        schedule(oscillator.frequency, note.frequency, start);
        schedule(gain.gain, sound.gain, start);
        oscillator.connect(gain);
        gain.connect(ctx.destination);
        oscillator.start(start);
        oscillator.stop(start + stopAt);
      }
    } catch (error) {
      // A broken context is dropped, so the next sound starts afresh.
      context = null;
      log(`${name} failed`, error);
    }
  }

  return { play };
}
