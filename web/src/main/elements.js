// @ts-check
// Element lookups of the main page. A missing element is a fault of the markup, so
// it fails loudly, naming the id.

/**
 * @param {string} id
 * @returns {HTMLElement}
 */
export function elementById(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`the page has no element #${id}`);
  return element;
}

/** @param {HTMLElement} element @param {boolean} shown */
export function setShown(element, shown) {
  element.classList.toggle('hidden', !shown);
}
