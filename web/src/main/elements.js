// @ts-check
// Showing and hiding the main page's elements.

/** @param {HTMLElement} element @param {boolean} shown */
export function setShown(element, shown) {
  element.classList.toggle('hidden', !shown);
}
