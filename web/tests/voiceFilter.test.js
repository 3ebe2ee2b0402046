// The filter of voice alerts: what the recogniser makes up from silence is dropped, and
// everything else is sent whole, cut to 500 code units.
import { describe, expect, it } from 'vitest';
import {
  checkVoiceText,
  hallucinationPhrases,
  normalizeFilterText,
  phraseMatchers,
} from '../src/main/voiceFilter.js';

describe('checkVoiceText', () => {
  it.each([
    // transcript, verdict
    ['Thank you for watching.', { ok: false, reason: 'hallucination' }],
    ["Thank you, I'm safe", { ok: true, text: "Thank you, I'm safe" }],
    ['[Music]', { ok: false, reason: 'brackets' }],
    ['...', { ok: false, reason: 'empty' }],
    ['', { ok: false, reason: 'empty' }],
    ['a', { ok: false, reason: 'empty' }],
    ['12345', { ok: false, reason: 'empty' }],
    ['ok', { ok: true, text: 'ok' }],
    ['GRACIAS POR VER EL VIDEO', { ok: false, reason: 'hallucination' }],
    ['  Gracias   por ver el vídeo  ', { ok: false, reason: 'hallucination' }],
    ['(applause) Thanks!', { ok: false, reason: 'hallucination' }],
    ['x [Music]', { ok: false, reason: 'brackets' }],
    ['（音楽）', { ok: false, reason: 'brackets' }],
    ['【字幕】 [Musik] (Applaus)', { ok: false, reason: 'brackets' }],
    ['[Music] Two fighters [Music]', { ok: true, text: '[Music] Two fighters [Music]' }],
    ['[an opening bracket without its end', { ok: true, text: '[an opening bracket without its end' }],
    ['Thank you thank you thank you', { ok: false, reason: 'hallucination' }],
    ['Bye. You. Thanks.', { ok: false, reason: 'hallucination' }],
    ['Thank youth', { ok: true, text: 'Thank youth' }],
    ['You are near the station', { ok: true, text: 'You are near the station' }],
    ['Merci d’avoir regardé cette vidéo !', { ok: false, reason: 'hallucination' }],
    ['Vielen Dank fürs Zuschauen', { ok: false, reason: 'hallucination' }],
    ['Спасибо за просмотр!', { ok: false, reason: 'hallucination' }],
    ['ПРОДОЛЖЕНИЕ СЛЕДУЕТ...', { ok: false, reason: 'hallucination' }],
    ['Subtítulos realizados por la comunidad de Amara.org', { ok: false, reason: 'hallucination' }],
    ['Thank you for watching. Subtitles by the Amara.org community', { ok: false, reason: 'hallucination' }],
    ['  I  need\n\thelp  ', { ok: true, text: 'I need help' }],
  ])('%j gives %j', (transcript, verdict) => {
    expect(checkVoiceText(transcript)).toEqual(verdict);
  });

  it.each([
    ['600 letters', 'a'.repeat(600), 'a'.repeat(500)],
    ['600 characters with listed phrases', `Thank you ${'b'.repeat(590)}`, `Thank you ${'b'.repeat(490)}`],
    ['exactly 500', 'c'.repeat(500), 'c'.repeat(500)],
    // The cut would split a surrogate pair: the lone half is not sent.
    ['an emoji across the cut', `${'d'.repeat(499)}😀 more`, 'd'.repeat(499)],
    ['an emoji before the cut', `${'e'.repeat(498)}😀 more`, `${'e'.repeat(498)}😀`],
  ])('%s: sent cut to 500 code units', (_name, transcript, sent) => {
    expect(checkVoiceText(transcript)).toEqual({ ok: true, text: sent });
  });
});

describe('the phrase list', () => {
  const groups = [];
  for (const line of hallucinationPhrases.split('\n').map((l) => l.trim())) {
    if (line.startsWith('#')) groups.push([line.slice(1).trim(), 0]);
    else if (line) groups[groups.length - 1][1] += 1;
  }

  it('has 35 phrases in five groups under comment headings', () => {
    expect(groups).toEqual([
      ['Spanish', 8],
      ['English', 11],
      ['French', 5],
      ['German', 5],
      ['Russian', 6],
    ]);
    expect(phraseMatchers(hallucinationPhrases)).toHaveLength(35);
  });

  it('alone, each phrase is filtered', () => {
    const phrases = hallucinationPhrases.split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
    const kept = phrases.filter((p) => checkVoiceText(p).ok);
    expect(kept).toEqual([]);
  });

  it('matches longest first, whole phrases only', () => {
    const matchers = phraseMatchers('# c\nab\nab cd\n\n  ab cd ef  \r\n#x\n!!!\n');
    expect(matchers.map((m) => m.source)).toEqual(['(?<=^| )ab cd ef(?= |$)', '(?<=^| )ab cd(?= |$)', '(?<=^| )ab(?= |$)']);
  });
});

describe('normalizeFilterText', () => {
  it.each([
    ['Gracias por ver el vídeo', 'gracias por ver el video'],
    ["Merci d'avoir regardé", 'merci d avoir regarde'],
    ['  ¡Suscríbete al canal!  ', 'suscribete al canal'],
    ['Ёлка, ЙОД', 'елка иод'],
    ['Amara.org-Community 2017', 'amara org community 2017'],
    ['---', ''],
  ])('%j is %j', (text, normal) => {
    expect(normalizeFilterText(text)).toBe(normal);
  });
});
