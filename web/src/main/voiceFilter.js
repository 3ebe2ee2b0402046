// @ts-check
// The filter of voice alerts: transcripts that the recogniser makes up from silence or
// noise (subtitle credits, sign-offs, bracketed sound labels) are not sent.

/** Phrases the recogniser produces on silence; one a line, "#" lines are comments. */
export const hallucinationPhrases = `
# Spanish
Subtítulos en español
Gracias por ver el vídeo
Muchas gracias por ver el vídeo
Gracias por ver
Suscríbete al canal
No olvides suscribirte
Subtítulos realizados por la comunidad de Amara.org
Subtítulos por la comunidad de Amara.org

# English
Thanks for watching
Thank you for watching
Thank you very much for watching
Thanks for watching and see you next time
Please subscribe
Subscribe to my channel
You
Thank you
Thanks
Bye
Subtitles by the Amara.org community

# French
Merci d'avoir regardé
Merci d'avoir regardé cette vidéo
Sous-titres réalisés par la communauté d'Amara.org
Sous-titrage Société Radio-Canada
Sous-titrage ST' 501

# German
Vielen Dank fürs Zuschauen
Danke fürs Zuschauen
Untertitel der Amara.org-Community
Untertitel im Auftrag des ZDF für funk, 2017
Untertitelung aufgrund der Amara.org-Community

# Russian
Спасибо за просмотр
Продолжение следует
Субтитры сделал DimaTorzok
Субтитры создавались сообществом Amara.org
Редактор субтитров А.Синецкая Корректор А.Егорова
Субтитры подготовлены Amara.org
`;

/** A transcript is sent only with at least this many letters beyond brackets and phrases. */
export const minLetters = 2;
/** The longest text sent, in UTF-16 code units. */
export const maxSentLength = 500;

/**
 * Canonical decomposition without combining marks, lower case, every run of
 * characters that are neither letters nor digits one space, trimmed.
 * @param {string} text
 */
export function normalizeFilterText(text) {
  return text
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** @param {string} text */
function letterCount(text) {
  return (text.match(/\p{L}/gu) ?? []).length;
}

/** @param {string} text */
function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The phrase list's matchers, longest phrase first: a whole phrase between the start
 * of the text or a space and a space or the end, the spaces not consumed.
 * @param {string} list
 * @returns {RegExp[]}
 */
export function phraseMatchers(list) {
  const phrases = list
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map(normalizeFilterText)
    .filter((phrase) => phrase !== '');
  // A stable sort keeps the list's order among phrases of one length.
  phrases.sort((a, b) => b.length - a.length);
  return phrases.map((phrase) => new RegExp(`(?<=^| )${escapeRegExp(phrase)}(?= |$)`, 'gu'));
}

const matchers = phraseMatchers(hallucinationPhrases);

// Each span runs from an opening bracket to the next closing bracket of its kind.
const bracketSpans = [/\[[^\]]*\]/g, /\([^)]*\)/g, /（[^）]*）/g, /【[^】]*】/g];

/**
 * The first `length` code units of the text, without a lone high surrogate at the cut.
 * @param {string} text
 * @param {number} length
 */
function cut(text, length) {
  if (text.length <= length) return text;
  const head = text.slice(0, length);
  const last = head.charCodeAt(head.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? head.slice(0, -1) : head;
}

/**
 * @typedef {{ok: true, text: string} | {ok: false, reason: 'empty' | 'brackets' | 'hallucination'}} VoiceTextVerdict
 */

/**
 * Whether a transcript is worth sending, and the text to send: the whole transcript
 * (cut to 500 code units); only transcripts made of nothing but brackets and listed
 * phrases are dropped.
 * @param {string} transcript
 * @returns {VoiceTextVerdict}
 */
export function checkVoiceText(transcript) {
  const candidate = String(transcript ?? '').replace(/\s+/g, ' ').trim();
  if (letterCount(candidate) < minLetters) return { ok: false, reason: 'empty' };
  let rest = candidate;
  for (const span of bracketSpans) rest = rest.replace(span, ' ');
  if (letterCount(rest) < minLetters) return { ok: false, reason: 'brackets' };
  rest = normalizeFilterText(rest);
  for (const matcher of matchers) rest = rest.replace(matcher, ' ');
  if (letterCount(rest) < minLetters) return { ok: false, reason: 'hallucination' };
  return { ok: true, text: cut(candidate, maxSentLength) };
}
