// @ts-check
// Looking up the elements of a page's markup.

/**
 * The element with this id. A view looks its elements up once, when it is made, and a
 * missing one is a fault of the page: this throws, naming the id. Write the id as a
 * literal, so the markup test can check it against the page's HTML.
 * @param {string} id
 * @param {Document | DocumentFragment} [root]
 * @returns {HTMLElement}
 */
export function elementById(id, root = document) {
  const element = root.getElementById(id);
  if (!element) throw new Error(`the page has no element #${id}`);
  return /** @type {HTMLElement} */ (element);
}

/**
 * A new element with a class and a text, both optional. The text is set as text, never
 * as markup, so names from members and the server stay what they are.
 * @param {string} tag
 * @param {string} className
 * @param {string} [text]
 * @returns {HTMLElement}
 */
export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}
