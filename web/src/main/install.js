// @ts-check
// The warning shown when the installer version is present too; built with the update
// notice.

/** Load step: shows `directInstallBanner` when it applies. */
export async function showDirectInstallWarning() {}
