// @ts-check
// Element lookups of the main page. A missing element is a fault of the markup, so
// it fails loudly instead of leaving a button silently dead.

/**
 * @param {string} id
 * @returns {HTMLElement}
 */
export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`main page: no element #${id}`);
  return element;
}

/**
 * @template {HTMLElement} T
 * @param {string} id
 * @param {new () => T} type
 * @returns {T}
 */
export function byIdOf(id, type) {
  const element = byId(id);
  if (!(element instanceof type)) throw new Error(`main page: #${id} is not a ${type.name}`);
  return element;
}

/** @param {HTMLElement} element @param {boolean} shown */
export function setShown(element, shown) {
  element.classList.toggle('hidden', !shown);
}
