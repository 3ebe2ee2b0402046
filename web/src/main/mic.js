// @ts-check
// The microphone box, built by the microphone feature.

/** Attaches the handlers of `micRequest` and `micOpenSettings`. */
export function attachMicHandlers() {}

/** Asks the microphone's status and shows it. */
export async function refreshMicStatus() {}

/** Redraws the box from its remembered status in the page language. */
export function renderMicBox() {}
