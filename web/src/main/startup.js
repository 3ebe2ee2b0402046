// @ts-check
// The start-with-Windows and start-minimised switches, built by the start-up feature.

/** Attaches the switches' and `openStartupSettings`' handlers. */
export function attachStartupHandlers() {}

/** Reads the native start-up settings into the switches and the note. */
export async function refreshStartupSettings() {}

/** Redraws `startupNote` from its remembered state in the page language. */
export function renderStartupNote() {}
