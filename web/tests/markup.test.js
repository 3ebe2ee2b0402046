// Server text (member names, message lines, translations) is always shown as text.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  applyTranslations,
  renderCallMessage,
  renderMessageLines,
  translate,
} from '../src/shared/messageLines.js';

const hostile = '<img src=x onerror="window.__pwned = true">';
const hostileToo = '<script>window.__pwned = true</script><b>bold</b>';

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
  delete window.__pwned;
});

function expectNoMarkup(root) {
  expect(root.querySelectorAll('img, script, b').length).toBe(0);
  expect(window.__pwned).toBeUndefined();
}

describe('server text is set as text, never as markup', () => {
  it('renderMessageLines', () => {
    const block = renderMessageLines([hostile, hostileToo], 'message-main');
    document.body.appendChild(block);
    expectNoMarkup(document.body);
    expect([...block.children].map((e) => e.textContent)).toEqual([hostile, hostileToo]);
  });

  it('renderCallMessage with hostile lines and translations', () => {
    const call = {
      id: 'c1',
      requester: { id: 'm1', name: hostile },
      message: `${hostile}\n${hostileToo}`,
      messageLang: 'en',
      translations: { es: [hostileToo, null] },
    };
    const block = renderCallMessage(call, 'es', 'call-message');
    document.body.appendChild(block);
    expectNoMarkup(document.body);
    expect(block.textContent).toBe(hostileToo + hostileToo + hostile + hostileToo);
  });

  it('a member name placed with translate and shown the way the pages do', () => {
    const line = document.createElement('div');
    line.textContent = translate('overlay.comingToHelp', { name: hostile });
    document.body.appendChild(line);
    expectNoMarkup(document.body);
    expect(line.textContent).toBe(`${hostile} is coming to help you`);
  });

  it('applyTranslations with an unknown key shows the key as text', () => {
    document.body.innerHTML = '<p id="p"></p><input id="i">';
    document.getElementById('p').setAttribute('data-i18n', hostile);
    document.getElementById('i').setAttribute('data-i18n-placeholder', hostile);
    applyTranslations(document);
    expectNoMarkup(document.body);
    expect(document.getElementById('p').textContent).toBe(hostile);
    expect(document.getElementById('i').getAttribute('placeholder')).toBe(hostile);
  });
});
