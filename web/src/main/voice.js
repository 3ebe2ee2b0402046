// @ts-check
// The voice boxes and the voice message of an alert, built by the voice feature.
// The "alert-key" handler calls startVoiceCapture and finishVoiceCapture.

/** Load step: the model box, the voice test and their handlers. */
export async function setupVoice() {}

/** Redraws the voice boxes' texts in the page language. */
export function renderVoiceBoxes() {}

/**
 * A press of the alert key.
 * @param {number} _pressId
 */
export function startVoiceCapture(_pressId) {}

/** The release of the alert key. */
export function finishVoiceCapture() {}
