// @ts-check
// The first-run prompt about starting with Windows, built by the start-up feature.

/** Shows the prompt unless it was answered before. */
export async function showFirstRunPrompt() {}
