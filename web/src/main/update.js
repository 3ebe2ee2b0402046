// @ts-check
// The update notice, built by the update feature.

/** Load step: the version checks and the banner's button. */
export async function setupUpdateCheck() {}

/** Redraws the banner's text in the page language while an update is known. */
export function renderUpdateNotice() {}
