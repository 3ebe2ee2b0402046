// @ts-check
// The statistics tab. Its list and search are built by the statistics feature; until
// then the tab stays empty.

/** Attaches the search box's handler. */
export function attachStatsHandlers() {}

/** Rebuilds the statistics list. */
export async function refreshStats() {}
