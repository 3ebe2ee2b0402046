// @ts-check
// The administration tab, for members whose role is "admin". Its list and actions are
// built by the administration feature.

/** Attaches the search box's and the reset button's handlers. */
export function attachAdminHandlers() {}

/** Rebuilds the members list. */
export async function refreshAdmin() {}
